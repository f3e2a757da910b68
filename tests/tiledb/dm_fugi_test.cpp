/*
 * Tests how TdmFugi::GetDBInfo builds a grout database's identity. An ini file beside the database
 * that holds IDBAZY answers by itself. Otherwise the database's INFO rows are read in the language
 * fallback order and written back to the ini. A linked ini is replaced rather than written
 * through, a file without the fdb extension gets no identity, and an unreachable database raises
 * out of GetDBInfo. Grout builds the wrapper with default settings and a fixed language.
 */
#include "tests/tiledb/firebird_test_support.h"

#include "tiledb/dm_fugi.h"

#include "environment/profile_ini.h"

using testsupport::CreateGroutDatabase;
using testsupport::WriteFile;

namespace {

// The lambda captures the language, so every call the wrapper makes gets the same value.
std::unique_ptr<TdmFugi> Grout(const QString &path, int language)
{
    return std::make_unique<TdmFugi>(path, TFirebirdSettings::Defaults(), [language] { return language; });
}

} // namespace

TEST_F(FirebirdTest, GroutIniWithIdAnswersAloneAndCountsAsTheUsersWithoutTheKey)
{
    // The ini sits beside the database under the same base name, and the database file itself is
    // never created.
    const QString path = DatabasePath(QStringLiteral("fugi/moje.fdb"));
    WriteFile(DatabasePath(QStringLiteral("fugi/moje.ini")), "[info]\r\nBAZA=Moje fugi\r\nDATA=2020-01-02\r\nIDBAZY=9\r\n");
    auto grout = Grout(path, 0);
    const TdmFugi::TDBInfo info = grout->GetDBInfo();
    EXPECT_EQ(info.Name, QStringLiteral("Moje fugi"));
    EXPECT_EQ(info.Date, QStringLiteral("2020-01-02"));
    EXPECT_EQ(info.Id, QStringLiteral("9"));
    // The ini has no Uzytkownika key, and without it the base counts as the user's own.
    EXPECT_TRUE(info.User);
    // The database file is not there, so nothing was opened.
    EXPECT_EQ(grout->GetInfo(QStringLiteral("IDBAZY"), QStringLiteral("-")), QStringLiteral("-"));
}

// Language 5 has no rows, so case one reads English only: PRODUCENT becomes BAZA, along with
// IDBAZY 31 and "tak" as 1, with none of the Polish rows mixed in. Case two has only Polish rows,
// with no id and "nie". Case three has empty INFO and gives all-empty fields with 0.
TEST_F(FirebirdTest, GroutIdentityFromInfoInTheFallbackLanguageIsWrittenToTheIni)
{
    struct Case {
        QString content;
        QString expected; // BAZA|IDBAZY|Uzytkownika
    };
    const Case cases[] = {
        // No rows in language 5: English, where "tak" marks the user's own base.
        {QStringLiteral("INSERT INTO INFO VALUES ('PRODUCENT', 'Polski', 0);\n"
                        "INSERT INTO INFO VALUES ('PRODUCENT', 'English', 1);\n"
                        "INSERT INTO INFO VALUES ('IDBAZY', '31', 1);\n"
                        "INSERT INTO INFO VALUES ('UZYTKOWNIKA', 'tak', 1);\n"),
         QStringLiteral("English|31|1")},
        {QStringLiteral("INSERT INTO INFO VALUES ('PRODUCENT', 'Polski', 0);\n"
                        "INSERT INTO INFO VALUES ('UZYTKOWNIKA', 'nie', 0);\n"),
         QStringLiteral("Polski||0")},
        {QString(), QStringLiteral("||0")},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // The upper-case ".FDB" extension still counts as a database.
        const QString path = DatabasePath(QStringLiteral("grout%1.FDB").arg(++n));
        CreateGroutDatabase(path, c.content);
        // An ini without the id, whose URL line stays.
        const QString iniPath = DatabasePath(QStringLiteral("grout%1.ini").arg(n));
        // Without IDBAZY in the ini, the database has to be opened and read.
        WriteFile(iniPath, "[info]\r\nURL=kept\r\n");
        auto grout = Grout(path, 5);
        const TdmFugi::TDBInfo info = grout->GetDBInfo();
        // Read after GetDBInfo, so it sees what was written.
        const TProfileIni ini(iniPath);
        const QString written = QStringList{ini.ReadString(QStringLiteral("info"), QStringLiteral("BAZA"), QStringLiteral("?")),
                                            ini.ReadString(QStringLiteral("info"), QStringLiteral("IDBAZY"), QStringLiteral("?")),
                                            ini.ReadString(QStringLiteral("info"), QStringLiteral("Uzytkownika"), QStringLiteral("?"))}
                                    .join(u'|');
        EXPECT_EQ(written, c.expected);
        EXPECT_EQ(QStringList({info.Name, info.Id, info.User ? QStringLiteral("1") : QStringLiteral("0")}).join(u'|'), c.expected);
        // Keys GetDBInfo does not write survive the rewrite, and the URL feeds the returned
        // identity.
        EXPECT_EQ(ini.ReadString(QStringLiteral("info"), QStringLiteral("URL"), QString()), QStringLiteral("kept"));
        EXPECT_EQ(info.Url, QStringLiteral("kept"));
    }
}

// A sidecar that is a link out of the databases' folder is replaced by the
// written file; the file it pointed to stays as it was.
TEST_F(FirebirdTest, ALinkedGroutSidecarIsReplacedNotWrittenThrough)
{
    const QString path = DatabasePath(QStringLiteral("grout.fdb"));
    CreateGroutDatabase(path, QStringLiteral("INSERT INTO INFO VALUES ('IDBAZY', '31', 0);\n"));
    const QString iniPath = DatabasePath(QStringLiteral("grout.ini"));
    // Makes the ini path a link to a file outside the databases' folder with this content, and
    // returns that file's path.
    const QString outside = LinkOutside(iniPath, "[info]\r\nURL=kept\r\n");
    EXPECT_EQ(Grout(path, 0)->GetDBInfo().Id, QStringLiteral("31"));
    EXPECT_EQ(testsupport::ReadFile(outside), QByteArray("[info]\r\nURL=kept\r\n"));
    // The ini is now a plain file holding the id read from the database.
    EXPECT_FALSE(QFileInfo(iniPath).isSymLink());
    EXPECT_EQ(TProfileIni(iniPath).ReadString(QStringLiteral("info"), QStringLiteral("IDBAZY"), QString()), QStringLiteral("31"));
}

TEST_F(FirebirdTest, GroutOfAnotherExtensionHasNoIdentity)
{
    const QString path = DatabasePath(QStringLiteral("fugi.txt"));
    // The ini holds an id, yet with the wrong extension it is not used.
    WriteFile(DatabasePath(QStringLiteral("fugi.ini")), "[info]\r\nIDBAZY=3\r\n");
    const TdmFugi::TDBInfo info = Grout(path, 0)->GetDBInfo();
    EXPECT_TRUE(info.Id.isEmpty());
    EXPECT_FALSE(info.User);
}

TEST_F(FirebirdTest, GroutThatCannotBeReachedRaisesOutOfTheIdentity)
{
    const QString path = DatabasePath(QStringLiteral("gone.fdb"));
    // The ini has no IDBAZY, so the missing database must be reached, and its error comes out of
    // GetDBInfo.
    WriteFile(DatabasePath(QStringLiteral("gone.ini")), "[info]\r\nBAZA=Gone\r\n");
    EXPECT_THROW(Grout(path, 0)->GetDBInfo(), EDatabaseError);
}
