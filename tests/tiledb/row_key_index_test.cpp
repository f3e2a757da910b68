#include "tiledb/row_key_index.h"

#include <QString>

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
