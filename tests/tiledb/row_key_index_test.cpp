#include "tiledb/row_key_index.h"

#include <QString>

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string Key(int id, int language)
{
    std::string key;
    AppendRowKey(key, QVariant(id));
    AppendRowKey(key, QVariant(language));
    return key;
}

} // namespace

// A key's text comes back unit for unit, whatever its units: ASCII, Polish
// letters, characters beyond the first plane and a lone surrogate; the first
// text of a key stays unless replaced.
TEST(TKeyIndex, TextsComeBackAsTheyWentIn)
{
    const QString texts[] = {QString(), QStringLiteral("Plain"), QStringLiteral(u"Dawna p\u0142ytka \u0179d\u017ab\u0142o"),
                             QStringLiteral(u"\U0001F600 \uFFFF\u0800\u07FF\u0080\u007F"),
                             QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDFFF)};
    TKeyIndex index(true);
    for (int i = 0; i < 5000; ++i)
        index.Add(Key(i, i % 3), texts[i % 5]);
    for (int i = 0; i < 5000; ++i) {
        const auto found = index.Find(Key(i, i % 3));
        ASSERT_TRUE(found.has_value()) << i;
        ASSERT_EQ(found->toString(), texts[i % 5]) << i;
    }
    EXPECT_FALSE(index.Find(Key(5000, 0)).has_value());
    index.Add(Key(7, 1), QStringLiteral("later"));
    EXPECT_EQ(index.Find(Key(7, 1))->toString(), texts[2]);
    index.Add(Key(7, 1), QStringLiteral("later"), true);
    EXPECT_EQ(index.Find(Key(7, 1))->toString(), QStringLiteral("later"));

    TKeyIndex keysOnly(false);
    keysOnly.Add(Key(1, 0), QStringLiteral("ignored"));
    ASSERT_TRUE(keysOnly.Find(Key(1, 0)).has_value());
    EXPECT_TRUE(keysOnly.Find(Key(1, 0))->isEmpty());
    EXPECT_FALSE(keysOnly.Find(Key(1, 1)).has_value());
}

// A whole number's key is the one its QVariant gives, as int and qlonglong.
TEST(TKeyIndex, WholeNumbersKeyAsTheirValues)
{
    for (const qint64 number : {qint64(0), qint64(-1), qint64(2147483647), std::numeric_limits<qint64>::min()}) {
        std::string direct, viaVariant;
        AppendRowKey(direct, number);
        AppendRowKey(viaVariant, QVariant(qlonglong(number)));
        EXPECT_EQ(direct, viaVariant) << number;
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) {
            std::string asInt;
            AppendRowKey(asInt, QVariant(int(number)));
            EXPECT_EQ(direct, asInt) << number;
        }
    }
    std::string text, null;
    AppendRowKey(text, QVariant(QStringLiteral("12")));
    AppendRowKey(null, QVariant(QMetaType::fromType<int>()));
    std::string twelve;
    AppendRowKey(twelve, qint64(12));
    EXPECT_EQ(text, twelve); // as AppendLocateKey's texts of them are equal
    std::string zero;
    AppendRowKey(zero, qint64(0));
    EXPECT_NE(null, zero);
}

// A held text compares with a text unit for unit without being decoded,
// letters a to z taken for A to Z only where asked.
TEST(TKeyIndex, HeldTextsCompareUnitForUnit)
{
    TKeyIndex index(true);
    const QString stored = QStringLiteral(u"P\u0142ytka \U0001F600 z") + QChar(0xD800);
    index.Add(Key(1, 0), stored);
    const std::optional<std::string_view> held = index.FindHeld(Key(1, 0));
    ASSERT_TRUE(held.has_value());
    EXPECT_FALSE(index.FindHeld(Key(2, 0)).has_value());
    const struct {
        QString text;
        bool foldAZ;
        bool same;
    } cases[] = {
        {stored, false, true},
        {stored, true, true},
        {QStringLiteral(u"p\u0142YTKA \U0001F600 Z") + QChar(0xD800), true, true},
        {QStringLiteral(u"p\u0142YTKA \U0001F600 Z") + QChar(0xD800), false, false},
        {QStringLiteral(u"P\u0141ytka \U0001F600 z") + QChar(0xD800), true, false}, // beyond A to Z case counts
        {QStringLiteral(u"P\u0142ytka \U0001F600 z"), true, false},
        {stored + QStringLiteral("x"), true, false},
        {QString(), true, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SameHeldText(*held, c.text, c.foldAZ), c.same) << qPrintable(c.text) << c.foldAZ;
    index.Add(Key(3, 0), QString());
    EXPECT_TRUE(SameHeldText(*index.FindHeld(Key(3, 0)), QString(), true));
}
