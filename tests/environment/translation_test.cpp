/*
 * Tests how TXMLTlumaczenie picks a language from jezyk.ini, loads texts through a text library
 * copied into TEMP and a database file, and falls back to the general module's built-in table.
 * Each test builds a Program, which holds a temporary environment, the program folder inside it
 * and a TGeneralMod. The test then writes jezyk.ini and the database itself or through Serve.
 * Texts then constructs TXMLTlumaczenie, sets an optional ILanguageChoice and only then calls
 * LoadLanguages, which is the call during which the tests expect the choice to be asked. Further
 * tests cover locale mapping, the delivered database against the built-in texts, the letters of
 * each language and reads from several threads.
 */
#include "environment/general_mod.h"
#include "environment/text_table.h"
#include "environment/textlib/text_database_format.h"
#include "environment/translation.h"
#include "platform/ansi_codepage.h"
#include "tests/support/environment/environment_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TestEnvironment;
using testsupport::WriteFile;

namespace {

// Default database file name. WriteDatabase writes it into the program folder, and Texts passes it
// to TXMLTlumaczenie unless a test names another file.
const QString kDatabase = QStringLiteral("texts.db");

// One text per language: 5 = "<language>:5"; 0 = "title <language>".
void WriteDatabase(const QString &folder, const std::vector<int> &languages,
                   const std::vector<textdb::Record> &extra = {})
{
    // The extra records go first, then two records for each language, so the first test can add
    // texts of its own beside the generated ones. For example, languages {0, 1, 3} give the texts
    // "0:5", "1:5" and "3:5" under number 5.
    std::vector<textdb::Record> records = extra;
    for (const int language : languages) {
        records.push_back({"Quillon", language, 5, std::to_string(language) + ":5"});
        // Number 6 exists only under a different program name. The first test expects it not to be
        // served from the database, so this record checks that records are filtered by the name
        // passed to TXMLTlumaczenie.
        records.push_back({"Other", language, 6, "another program's text"});
    }
    const std::string bytes = textdb::Encode(records);
    // The encoded bytes are written unchanged to <folder>/texts.db, replacing any earlier
    // database.
    WriteFile(folder + QLatin1Char('/') + kDatabase, QByteArray(bytes.data(), qsizetype(bytes.size())));
}

// The same records under the format version before texts were UTF-8.
QByteArray FirstFormat(const std::vector<textdb::Record> &records)
{
    const std::string bytes = textdb::Encode(records);
    QByteArray file(bytes.data(), qsizetype(bytes.size()));
    // Overwrites the fifth byte of a valid encoding with 1. The "first format" case expects such a
    // file to be refused, leaving IsOpen false.
    file[4] = '\x01';
    return file;
}

// Drops the last byte of a valid encoding, so a reader meets the end of the file before the last
// record is complete. The "cut short" case expects this to be refused.
QByteArray Truncated(const std::vector<textdb::Record> &records)
{
    const std::string bytes = textdb::Encode(records);
    return QByteArray(bytes.data(), qsizetype(bytes.size()) - 1);
}

class RecordingChoice : public ILanguageChoice {
public:
    RecordingChoice(int position, bool writes) : position_(position), writes_(writes) {}
    int Choose(const QString &iniPath) override
    {
        paths.append(iniPath);
        if (writes_)
            WriteLanguageFile(iniPath, position_);
        return position_;
    }
    QStringList paths;

private:
    int position_;
    bool writes_;
};

// Members initialise in declaration order, so env exists before folder and general are derived
// from it. Moving env below them would hand them an unconstructed environment.
struct Program {
    TestEnvironment env;
    QString folder = envtest::ProgramFolder(env);
    std::unique_ptr<TGeneralMod> general = envtest::MakeGeneralMod(env);

    // The text library beside the program, with a database of these languages.
    void Serve(const std::vector<int> &languages, const std::vector<textdb::Record> &extra = {})
    {
        // The library must be beside the program for the database to be read; the first test also
        // sees it copied to TEMP.
        envtest::InstallTextLibrary(folder);
        WriteDatabase(folder, languages, extra);
    }

    // The library and the database the build delivers, in the language of `key`.
    std::unique_ptr<TXMLTlumaczenie> DeliveredTexts(const QString &key)
    {
        // Uses the database file the build ships, translation.xgz, rather than a generated one.
        // The language comes only from the key written into jezyk.ini.
        envtest::InstallTextLibrary(folder);
        envtest::InstallDeliveredDatabase(folder);
        envtest::WriteJezykIni(folder, key);
        return Texts(QStringLiteral("translation.xgz"));
    }

    std::unique_ptr<TXMLTlumaczenie> Texts(const QString &database = kDatabase, ILanguageChoice *choice = nullptr)
    {
        // Each call makes a fresh TXMLTlumaczenie over the same folder and general module, so a
        // test can load again after changing files.
        auto texts = std::make_unique<TXMLTlumaczenie>(folder, QStringLiteral("Quillon"), database, general.get());
        texts->SetLanguageChoice(choice);
        texts->LoadLanguages();
        return texts;
    }
};

} // namespace

TEST(Translation, LibraryTextsThenStringTableThenNoTranslation)
{
    Program program;
    // The ini asks for lang3 and the database holds languages 0, 1 and 3. The extra language-3
    // records carry non-ASCII text in two scripts and a CRLF pair, to check they come back
    // unchanged.
    envtest::WriteJezykIni(program.folder, QStringLiteral("lang3"));
    program.Serve({0, 1, 3},
                  {{"Quillon", 3, 4, QStringLiteral("Zakończ").toStdString()},
                   {"Quillon", 3, 301, QStringLiteral("Отмена").toStdString()},
                   {"Quillon", 3, 300, "Zeile\r\nzwei"}});
    const auto texts = program.Texts();
    ASSERT_TRUE(texts->IsOpen);
    EXPECT_EQ(texts->Language(), 3);
    EXPECT_EQ(texts->GetText(5), QStringLiteral("3:5"));
    EXPECT_EQ(texts->GetText(4), QStringLiteral("Zakończ"));
    EXPECT_EQ(texts->GetText(301), QStringLiteral("Отмена"));
    EXPECT_EQ(texts->GetText(300), QStringLiteral("Zeile\r\nzwei"));
    // Text 6 exists only under the other program's name, so it must come from StringTableText.
    // When that is empty it must be "No translation".
    EXPECT_EQ(texts->GetText(6), StringTableText(6).isEmpty() ? QStringLiteral("No translation") : StringTableText(6));
    // Text 8 is not in the database for this program, so this string comes from the general
    // module's table, not from the database.
    EXPECT_EQ(texts->GetText(8), QStringLiteral("Błąd pobierania pliku.\r\n\r\nURL: '%s'\r\n"));
    // A number found nowhere gives "No translation" while the database is open. The test without a
    // database expects an empty string for the same number.
    EXPECT_EQ(texts->GetText(150), QStringLiteral("No translation"));
    QString out;
    // The overload that fills an out parameter must give the same text as the one returning it.
    texts->GetText(5, out);
    EXPECT_EQ(out, QStringLiteral("3:5"));
    // Loading copies the library into the program's TEMP folder; the copy is what gets loaded.
    EXPECT_TRUE(QFileInfo(program.folder + QStringLiteral("/TEMP/liblexorin.so")).isFile());
    // Without an ile entry the ini still yields eight Jezyki entries, keyed lang0 to lang7.
    // Domyslny keeps the key exactly as written.
    ASSERT_EQ(texts->Jezyki.size(), 8u);
    EXPECT_EQ(texts->Jezyki[7].Key, QStringLiteral("lang7"));
    EXPECT_EQ(texts->Domyslny, QStringLiteral("lang3"));
}

TEST(Translation, LanguageChoiceAndFallBackOrder)
{
    struct Case {
        const char *label;
        QByteArray ini;
        // A case may leave languages empty and set database instead. Serve then writes a file with
        // only the other program's records, which the case's bytes overwrite.
        std::vector<int> languages; // in the database; empty: a file without our texts
        QByteArray database;        // instead of a generated one, when not empty
        bool open;
        int language;
    };
    // Worked cases: lang3 with languages {0, 1, 3} opens language 3; with only {1} it becomes 1;
    // with only {0} it becomes 0. "Lang1" differs from lang1 only in case and yet gives 0. With
    // ile=6, lang7 also gives 0 even though language 7 is in the database. Every damaged, foreign
    // or empty database gives IsOpen false and language 0.
    const Case cases[] = {
        {"chosen", "[jezyki]\r\ndomyslny=lang3\r\n", {0, 1, 3}, {}, true, 3},
        {"only English", "[jezyki]\r\ndomyslny=lang3\r\n", {1}, {}, true, 1},
        {"only Polish", "[jezyki]\r\ndomyslny=lang3\r\n", {0}, {}, true, 0},
        {"beyond ile", "[jezyki]\r\ndomyslny=lang7\r\nile=6\r\n", {0, 7}, {}, true, 0},
        {"case counts", "[jezyki]\r\ndomyslny=Lang1\r\n", {0, 1}, {}, true, 0},
        {"no texts", "[jezyki]\r\ndomyslny=lang1\r\n", {}, {}, false, 0},
        {"cut short", "[jezyki]\r\ndomyslny=lang1\r\n", {}, Truncated({{"Quillon", 1, 5, "five"}}), false, 0},
        {"count too high", "[jezyki]\r\ndomyslny=lang1\r\n", {}, QByteArray("QLXT\x02\0\0\0\xFF\xFF\xFF\xFF", 12), false, 0},
        // Texts in Windows-1250 of the first format would come out garbled.
        {"first format", "[jezyki]\r\ndomyslny=lang1\r\n", {}, FirstFormat({{"Quillon", 1, 5, "Anuluj \xB9"}}), false, 0},
        {"not ours", "[jezyki]\r\ndomyslny=lang1\r\n", {}, "<xml/>", false, 0},
    };
    for (const Case &c : cases) {
        Program program;
        // The raw ini is written rather than going through WriteJezykIni, so that cases can add
        // ile or use keys in other cases.
        WriteFile(program.folder + QStringLiteral("/jezyk.ini"), c.ini);
        program.Serve(c.languages);
        if (!c.database.isEmpty())
            WriteFile(program.folder + QLatin1Char('/') + kDatabase, c.database);
        const auto texts = program.Texts();
        EXPECT_EQ(texts->IsOpen, c.open) << c.label;
        EXPECT_EQ(texts->Language(), c.language) << c.label;
        // When the database is refused, text 5 must come from the built-in table, not from any
        // partly read record.
        if (!c.open) {
            EXPECT_EQ(texts->GetText(5), QStringLiteral("Cancel")) << c.label;
        }
    }
}

TEST(Translation, WithoutLibraryOrDatabaseTheBuiltInTableServes)
{
    for (const bool withLibrary : {false, true}) {
        Program program;
        // Both with and without the library, a database file that does not exist leaves IsOpen
        // false.
        if (withLibrary)
            envtest::InstallTextLibrary(program.folder);
        envtest::WriteJezykIni(program.folder, QStringLiteral("lang3"));
        const auto texts = program.Texts(QStringLiteral("missing.db"));
        EXPECT_FALSE(texts->IsOpen);
        // Language() still reports the ini's choice because no database was read to overrule it.
        // Text 8 then comes from the built-in table in that language.
        EXPECT_EQ(texts->Language(), 3) << "nothing was tried";
        EXPECT_EQ(texts->GetText(8), QStringLiteral("Fehler beim Herunterladen der Datei.\r\n\r\nURL: '%s'\r\n"));
        // With no database open an unknown number gives an empty string, not "No translation".
        EXPECT_EQ(texts->GetText(150), QString());
    }
}

// Only the copy this run made is loaded: a library left in TEMP (by an
// earlier run, or planted by whoever can write there) is never loaded when
// the copy fails, here for want of the delivered file; without the copy the
// delivered file itself serves.
TEST(Translation, OnlyTheCopyMadeThisRunIsLoaded)
{
    const struct {
        const char *name;
        bool delivered; // the library beside the program
        bool stale;     // a library left in TEMP
        bool open;
    } cases[] = {
        {"a stale copy, nothing delivered", false, true, false},
        {"a stale copy replaced by the delivered one", true, true, true},
        {"the delivered library", true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Program program;
        envtest::WriteJezykIni(program.folder, QStringLiteral("lang3"));
        WriteDatabase(program.folder, {0, 1, 3});
        const QString copy = program.folder + QStringLiteral("/TEMP/liblexorin.so");
        if (c.delivered)
            envtest::InstallTextLibrary(program.folder);
        if (c.stale) {
            ASSERT_TRUE(QDir().mkpath(program.folder + QStringLiteral("/TEMP")));
            envtest::InstallTextLibrary(program.folder + QStringLiteral("/TEMP"));
        }
        // Keeps the stale library's bytes before loading, so the test can show that a failed copy
        // leaves it untouched.
        const QByteArray before = c.stale ? ReadFile(copy) : QByteArray();
        const auto texts = program.Texts();
        EXPECT_EQ(texts->IsOpen, c.open);
        if (c.open) {
            EXPECT_EQ(texts->GetText(5), QStringLiteral("3:5"));
        } else {
            EXPECT_EQ(texts->GetText(8), QStringLiteral("Fehler beim Herunterladen der Datei.\r\n\r\nURL: '%s'\r\n"));
        }
        // When a library is delivered, the TEMP copy must equal it byte for byte, whether or not a
        // stale file was there before.
        if (c.delivered) {
            EXPECT_EQ(ReadFile(copy), ReadFile(program.folder + QStringLiteral("/liblexorin.so")));
        } else {
            EXPECT_EQ(ReadFile(copy), before) << "nothing to copy: the old file stays, unused";
        }
    }
}

TEST(Translation, WithoutAnyLanguageKeyEveryTextIsEmpty)
{
    Program program;
    // The ini has ile=3 but no domyslny. Jezyki gets three entries, and with no choice installed
    // and no database served, text 5 is empty.
    WriteFile(program.folder + QStringLiteral("/jezyk.ini"), "[jezyki]\r\nile=3\r\n");
    const auto texts = program.Texts();
    EXPECT_EQ(texts->Jezyki.size(), 3u);
    EXPECT_EQ(texts->GetText(5), QString());
}

TEST(Translation, UntrustedLanguageCountIsBounded)
{
    Program program;
    // A count of two billion must not size Jezyki; it is capped at kMaxLanguages.
    WriteFile(program.folder + QStringLiteral("/jezyk.ini"), "[jezyki]\r\nile=2000000000\r\ndomyslny=lang1\r\n");
    EXPECT_EQ(program.Texts()->Jezyki.size(), size_t(TXMLTlumaczenie::kMaxLanguages));
}

TEST(Translation, MissingLanguageFileIsAskedForAndWrittenInKeyOrder)
{
    Program program;
    // No jezyk.ini exists, so loading has to ask the choice. The choice answers 3 and writes the
    // file itself.
    program.Serve({0, 1, 3});
    RecordingChoice choice(3, true);
    const auto texts = program.Texts(kDatabase, &choice);
    const QString ini = program.folder + QStringLiteral("/jezyk.ini");
    EXPECT_EQ(choice.paths, QStringList{ini});
    EXPECT_EQ(texts->Language(), 3);
    // The written file puts domyslny first, then ile=8, then the eight keys in order with their
    // names. The language dialog test expects the same bytes.
    EXPECT_EQ(ReadFile(ini), "[jezyki]\r\ndomyslny=lang3\r\nile=8\r\nlang0=Polski\r\nlang1=English\r\nlang2=Czech\r\n"
                             "lang3=German\r\nlang4=Serb\r\nlang5=Russian\r\nlang6=Croatian\r\nlang7=Hungarian\r\n");
}

TEST(Translation, AnUnwritableLanguageFileIsAskedThreeTimesThenUsedForThisRun)
{
    Program program;
    program.Serve({0, 1, 6});
    RecordingChoice choice(6, false);
    // The choice answers 6 but never writes the file. It is asked kMaxChoiceShows times, and then
    // its answer is used for this run only: Domyslny becomes lang6, Language() becomes 6, and
    // Jezyki gets the default eight names.
    const auto texts = program.Texts(kDatabase, &choice);
    EXPECT_EQ(choice.paths.size(), TXMLTlumaczenie::kMaxChoiceShows);
    EXPECT_FALSE(QFileInfo::exists(program.folder + QStringLiteral("/jezyk.ini")));
    EXPECT_EQ(texts->Domyslny, QStringLiteral("lang6"));
    EXPECT_EQ(texts->Jezyki.size(), 8u);
    EXPECT_EQ(texts->Jezyki[6].Name, QStringLiteral("Croatian"));
    EXPECT_EQ(texts->Language(), 6);
}

// A run nobody can ask takes the language the choice names for this run
// alone: it writes no jezyk.ini, so a later run on a desktop still asks.
TEST(Translation, AChoiceThatAsksNobodyHoldsForThisRunOnly)
{
    // A choice whose AsksTheUser returns false. Its answer is taken after one call, and the test
    // checks that no ini is written.
    class Unasked : public ILanguageChoice {
    public:
        int Choose(const QString &) override
        {
            ++asked;
            return 3;
        }
        bool AsksTheUser() const override { return false; }
        int asked = 0;
    } choice;
    Program program;
    program.Serve({0, 1, 3});
    const auto texts = program.Texts(kDatabase, &choice);
    EXPECT_EQ(choice.asked, 1);
    EXPECT_FALSE(QFileInfo::exists(program.folder + QStringLiteral("/jezyk.ini")));
    EXPECT_EQ(texts->Language(), 3);
    EXPECT_EQ(texts->GetText(5), QStringLiteral("3:5"));
}

// A question ended without an answer (the run was stopped) is not asked again.
TEST(Translation, AChoiceEndedWithoutAnAnswerIsNotAskedAgain)
{
    Program program;
    program.Serve({0, 1});
    // A position of -1 stands for a question that ended without an answer. It is asked once only,
    // nothing is written and Domyslny stays empty.
    RecordingChoice choice(-1, false);
    const auto texts = program.Texts(kDatabase, &choice);
    EXPECT_EQ(choice.paths.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(program.folder + QStringLiteral("/jezyk.ini")));
    EXPECT_TRUE(texts->Domyslny.isEmpty());
}

TEST(Translation, TheLocaleNamesOneOfTheEightLanguagesOrEnglish)
{
    const struct {
        const char *locale;
        int language;
    } cases[] = {
        {"C", 1},     {"en_US", 1}, {"de_DE", 3}, {"pl_PL", 0}, {"cs_CZ", 2}, {"sr_RS", 4},
        {"ru_RU", 5}, {"hr_HR", 6}, {"hu_HU", 7}, {"fr_FR", 1}, {"ja_JP", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LanguageOfLocale(QLocale(QString::fromLatin1(c.locale))), c.language) << c.locale;
}

// Each language, whatever 8-bit code page it would take on Windows, is
// served in its own language and carries the same texts as the built-in table.
TEST(Translation, TheDeliveredDatabaseServesEveryLanguageWithTheBuiltInTexts)
{
    for (int language = 0; language < 8; ++language) {
        const QString key = QStringLiteral("lang%1").arg(language);
        Program program;
        const auto texts = program.DeliveredTexts(key);
        ASSERT_TRUE(texts->IsOpen) << key.toStdString();
        EXPECT_EQ(texts->Language(), language);
        // Clears the module's table and loads the built-in texts for the same key, so the
        // comparison below reads that language's built-in texts.
        program.general->ResetTextTable();
        program.general->LoadBuiltInTexts(key);
        int compared = 0;
        // Only numbers below 180 that have a built-in text are compared, after
        // ExpandLineBreakEscapes turns the table's escapes into real line breaks. More than 60
        // must be compared, so an empty table cannot pass the test.
        for (int number = 0; number < 180; ++number) {
            const QString builtIn = program.general->GetBuiltInText(number);
            if (builtIn.isEmpty())
                continue;
            ++compared;
            EXPECT_EQ(texts->GetText(number), ExpandLineBreakEscapes(builtIn)) << key.toStdString() << " " << number;
        }
        EXPECT_GT(compared, 60) << key.toStdString();
        // Numbers 180 to 186 are not compared with the built-in table, but the delivered database
        // must hold them for every language.
        for (int number = 180; number <= 186; ++number)
            EXPECT_NE(texts->GetText(number), QStringLiteral("No translation")) << key.toStdString() << " " << number;
    }
}

namespace {

// The letters beyond plain ASCII that a language writes with.
struct LanguageAlphabet {
    // Language number as LanguageOfLocale and Language() use it.
    int language;
    // English also has empty letters but is not Cyrillic. For English, any non-ASCII letter fails
    // the check in EveryLanguageComesOutInItsOwnLetters.
    QString letters;       // empty: the Cyrillic script
    // Minimum number of distinct non-ASCII letters that must appear, so a language served without
    // its accents cannot pass. Zero for English.
    int distinctAtLeast;   // of them in the program's texts
};

// Croatian and Serbian share the same letter set. Only language 5 is checked by script rather than
// by listed letters.
const LanguageAlphabet kLanguageAlphabets[] = {
    {0, QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"), 6},
    {1, QString(), 0},
    {2, QStringLiteral("áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ"), 6},
    {3, QStringLiteral("äöüßÄÖÜ"), 3},
    {4, QStringLiteral("čćđšžČĆĐŠŽ"), 3},
    {5, QString(), 20},
    {6, QStringLiteral("čćđšžČĆĐŠŽ"), 3},
    {7, QStringLiteral("áéíóöőúüűÁÉÍÓÖŐÚÜŰ"), 6},
};

// Joins texts 0 to 186 with a newline after each, so one string covers every text the program can
// show.
QString AllUserTexts(const TXMLTlumaczenie &texts)
{
    QString all;
    for (int number = 0; number <= 186; ++number)
        all += texts.GetText(number) + QLatin1Char('\n');
    return all;
}

} // namespace

// The window shows each language in its own letters: Russian in Cyrillic,
// Hungarian with its double acutes, Polish with its ogoneks; none of them in
// English, none with a letter of another alphabet or a "?" put in its place.
TEST(Translation, EveryLanguageComesOutInItsOwnLetters)
{
    // Filled when the English entry is reached. Each entry after it is compared against it to
    // catch a language that came out in English.
    QString english;
    for (const LanguageAlphabet &alphabet : kLanguageAlphabets) {
        const QString key = QStringLiteral("lang%1").arg(alphabet.language);
        Program program;
        const auto texts = program.DeliveredTexts(key);
        ASSERT_TRUE(texts->IsOpen) << key.toStdString();
        const QString all = AllUserTexts(*texts);
        if (alphabet.language == 1)
            english = all;
        const bool cyrillic = alphabet.language == 5;
        QSet<QChar> own;
        for (const QChar letter : all) {
            // ASCII characters and non-letters are skipped, so digits and punctuation never count
            // for or against a language.
            if (letter.unicode() < 0x80 || !letter.isLetter())
                continue;
            const bool belongs = cyrillic ? letter.script() == QChar::Script_Cyrillic : alphabet.letters.contains(letter);
            EXPECT_TRUE(belongs) << key.toStdString() << ": " << QString(letter).toStdString();
            own.insert(letter);
        }
        EXPECT_GE(own.size(), alphabet.distinctAtLeast) << key.toStdString();
        // U+FFFD in any text would show that some bytes failed to decode.
        EXPECT_FALSE(all.contains(QChar::ReplacementCharacter)) << key.toStdString();
        if (alphabet.language != 1) {
            EXPECT_NE(all, english) << key.toStdString();
            // Text 5 in English is "Cancel", so any other language still showing it was not
            // translated.
            EXPECT_NE(texts->GetText(5), QStringLiteral("Cancel")) << key.toStdString();
        }
    }
}

TEST(Translation, TextsAreServedToSeveralThreads)
{
    Program program;
    envtest::WriteJezykIni(program.folder, QStringLiteral("lang1"));
    program.Serve({1});
    const auto texts = program.Texts();
    // Four threads each read text 5 300 times. Wrong answers are counted in an atomic, because all
    // threads increment it together.
    std::vector<std::unique_ptr<QThread>> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([&] {
            for (int i = 0; i < 300; ++i) {
                if (texts->GetText(5) != QLatin1String("1:5"))
                    ++wrong;
            }
        }));
        threads.back()->start();
    }
    // Every thread is joined before the count is read and before texts goes out of scope. The
    // lambda holds texts by reference, so it must outlive the threads.
    for (auto &thread : threads)
        thread->wait();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Translation, AMissingFolderLeavesOnlyTheBuiltInTable)
{
    Program program;
    // The built-in table is loaded in English before the object is made, because no LoadLanguages
    // call follows.
    program.general->LoadBuiltInTexts(QStringLiteral("lang1"));
    TXMLTlumaczenie texts(program.env.FilePath(QStringLiteral("nowhere")), QStringLiteral("Quillon"), kDatabase,
                          program.general.get());
    // A folder that does not exist leaves Folder empty and no database path set. Text 145 must
    // still come from the built-in table.
    EXPECT_TRUE(texts.Folder.isEmpty());
    EXPECT_EQ(texts.Db.Path, nullptr);
    EXPECT_EQ(texts.GetText(145), QStringLiteral("Yes"));
}
