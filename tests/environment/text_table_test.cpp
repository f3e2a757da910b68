/*
 * Checks LoadTextSection, which fills numbered slots of a string list from one [langN] section of
 * a resource text, and the general module's built-in text table and StringTableText. Parsing tests
 * load into blank slots and compare the whole list, so what is left alone is checked as well as
 * what is filled.
 */
#include "environment/general_mod.h"
#include "environment/text_table.h"
#include "tests/support/environment/environment_fixture.h"

#include <gtest/gtest.h>

using testsupport::TestEnvironment;

namespace {

QStringList Slots(int count)
{
    QStringList table;
    for (int i = 0; i < count; ++i)
        table.append(QString());
    return table;
}

QByteArray Resource(const char *lines)
{
    // Prepends the UTF-8 byte order mark and turns every line feed into CRLF.
    return QByteArray("\xEF\xBB\xBF") + QByteArray(lines).replace("\n", "\r\n");
}

} // namespace

TEST(TextSection, ParsingRules)
{
    // Holds a case for each rule: an empty value, a key that is no number, a line without '=', a
    // value containing '=', a negative key, key 12 past ten slots, and a section ending at the
    // next header.
    const QByteArray resource = Resource("[lang0]\n0=zero\n1=jeden\n[lang1]\n0=\n1=one\nabc=text\nno equals sign\n"
                                         "2=two=2\n-1=minus\n5=five\n7=\n12=twelve\n[lang2]\n3=tri\n[lang3]\n4=four\n");
    struct Case {
        const char *key;
        bool found;
        QStringList filled; // the ten slots after loading into blank ones
    };
    const QString e;
    // Section names match without case but wholly, so lang21 finds nothing though lang2 exists; in
    // lang1 only keys 1, 2 and 5 fill slots, and key 2 keeps all after the first '='.
    const Case cases[] = {
        {"lang1", true, {e, "one", "two=2", e, e, "five", e, e, e, e}},
        {"LANG1", true, {e, "one", "two=2", e, e, "five", e, e, e, e}},
        {"lang0", true, {"zero", "jeden", e, e, e, e, e, e, e, e}},
        {"lang2", true, {e, e, e, "tri", e, e, e, e, e, e}},
        {"lang21", false, {e, e, e, e, e, e, e, e, e, e}},
        // A header needs two lines after it.
        {"lang3", false, {e, e, e, e, e, e, e, e, e, e}},
    };
    for (const Case &c : cases) {
        QStringList table = Slots(10);
        EXPECT_EQ(LoadTextSection(table, resource, QString::fromLatin1(c.key)), c.found) << c.key;
        EXPECT_EQ(table, c.filled) << c.key;
    }
}

TEST(TextSection, LoadsOverEarlierTextsWithoutBlankingAndAcceptsAnsiAndBareLineFeeds)
{
    QStringList table = Slots(5);
    ASSERT_TRUE(LoadTextSection(table, Resource("[lang0]\n0=zero\n1=one\n2=two\n"), QStringLiteral("lang0")));
    // Without a byte order mark the bytes are read as ANSI text; the empty value for key 0 leaves
    // "zero" in place.
    ASSERT_TRUE(LoadTextSection(table, "[lang1]\n1=\xB9\xE6\n0=\nx\n", QStringLiteral("lang1")));
    EXPECT_EQ(table, QStringList({QStringLiteral("zero"), QStringLiteral("ąć"), QStringLiteral("two"), QString(), QString()}));
    // Bare carriage returns end lines too, and the last line needs no end.
    ASSERT_TRUE(LoadTextSection(table, "[lang2]\r3=three\r\r4=four", QStringLiteral("lang2")));
    EXPECT_EQ(table, QStringList({QStringLiteral("zero"), QStringLiteral("ąć"), QStringLiteral("two"), QStringLiteral("three"),
                                  QStringLiteral("four")}));
}

TEST(BuiltInTexts, TableSlotsAndTheDeliveredLanguages)
{
    TestEnvironment env;
    const auto module = envtest::MakeGeneralMod(env);
    ASSERT_EQ(module->TextTable.size(), TGeneralMod::kTextSlots);
    EXPECT_TRUE(module->GetBuiltInText(0).isEmpty());

    module->LoadBuiltInTexts(QStringLiteral("LANG1"));
    EXPECT_EQ(module->GetBuiltInText(5), QStringLiteral("Cancel"));
    // The built-in table keeps backslash-r and backslash-n as literal characters, while
    // StringTableText gives real line breaks for the same slot.
    EXPECT_EQ(module->GetBuiltInText(8), QStringLiteral("File download failed.\\r\\n\\r\\nURL: '%s'\\r\\n"));
    EXPECT_TRUE(module->GetBuiltInText(180).isEmpty()) << "the library's texts are not built in";
    EXPECT_TRUE(module->GetBuiltInText(999).isEmpty());
    EXPECT_TRUE(module->GetBuiltInText(1000).isEmpty());
    EXPECT_TRUE(module->GetBuiltInText(-1).isEmpty());

    module->LoadBuiltInTexts(QStringLiteral("lang0"));
    EXPECT_EQ(module->GetBuiltInText(121), QStringLiteral("Zostały pliki do aktualizacji. Czy chcesz je zaktualizować?"));
    module->LoadBuiltInTexts(QStringLiteral("lang5"));
    EXPECT_EQ(module->GetBuiltInText(145), QStringLiteral("Да"));

    module->LoadBuiltInTexts(QStringLiteral("lang21"));
    EXPECT_EQ(module->TextTable.size(), TGeneralMod::kTextSlots);
    // An unknown language blanks the texts loaded before, unlike LoadTextSection, yet keeps every
    // slot.
    EXPECT_EQ(module->TextTable.join(QString()), QString());
}

TEST(BuiltInTexts, StringTableIsPolishUpToOneHundredWithLineBreaks)
{
    EXPECT_EQ(StringTableText(8), QStringLiteral("Błąd pobierania pliku.\r\n\r\nURL: '%s'\r\n"));
    EXPECT_EQ(StringTableText(100), QStringLiteral("Pokaż okno"));
    EXPECT_TRUE(StringTableText(101).isEmpty());
    EXPECT_TRUE(StringTableText(121).isEmpty());
    EXPECT_TRUE(StringTableText(-1).isEmpty());
}
