/*
 * Exercises TBaza, which identifies a tile database by a sidecar .ini beside it or by the INFO
 * table inside it, and writes what it read back into the sidecar. The FirebirdTest fixture gives
 * each test a folder through DatabasePath, the engines to pass to TBaza, and LinkOutside for a
 * sidecar that is a link. The cases cover a sidecar answering alone, INFO filling in a sidecar, a
 * linked sidecar, the fallbacks of the database id, which files may open, and an Access base that
 * is identified but not updated from a remote one.
 */
#include "tests/tiledb/firebird_test_support.h"

#include "tiledb/baza.h"

#include "environment/profile_ini.h"
#include "tests/support/jet4_builder.h"

using testsupport::CreateTileDatabase;
using testsupport::TileSchema;
using testsupport::WriteFile;

namespace {

// The expected name is Ceramika from PRODUCENT, so the BAZA row must not be the one read. RODZAJE
// is inserted as 2 then 1 and comes back as Gres, Dekor, ordered by number rather than by
// insertion.
const QString kIdentity = QStringLiteral(
    "INSERT INTO INFO VALUES ('PRODUCENT', 'Ceramika', 0);\n"
    "INSERT INTO INFO VALUES ('BAZA', 'not this one', 0);\n"
    "INSERT INTO INFO VALUES ('DATA', '2021-05-06', 0);\n"
    "INSERT INTO INFO VALUES ('IDBAZY', '314', 0);\n"
    "INSERT INTO INFO VALUES ('COMPAT20', 'yes', 0);\n"
    "INSERT INTO INFO VALUES ('COMPAT21', 'yes', 0);\n"
    "INSERT INTO RODZAJE VALUES (2, 0, 'Dekor');\n"
    "INSERT INTO RODZAJE VALUES (1, 0, 'Gres');\n");

QString IniValue(const QString &path, const QString &key)
{
    return TProfileIni(path).ReadString(QStringLiteral("info"), key, QStringLiteral("<none>"));
}

} // namespace

TEST_F(FirebirdTest, SidecarWithTheIdAnswersWithoutTheDatabaseInAnyLetterCase)
{
    // Neither the database nor an ini of the same case is there.
    WriteFile(DatabasePath(QStringLiteral("TILES.INI")), "[info]\r\nBAZA=Ceramika\r\nDATA=2020-01-02\r\nIDBAZY=77\r\n");
    TBaza base(Engines());
    // The sidecar is TILES.INI and the database tiles.FDB, so the sidecar is matched whatever the
    // letter case. Nothing is opened, and Engine stays null.
    const TBaza::TDBInfo info = base.GetDBInfo(DatabasePath(QStringLiteral("tiles.FDB")));
    EXPECT_EQ(info.Name, QStringLiteral("Ceramika"));
    EXPECT_EQ(info.Date, QStringLiteral("2020-01-02"));
    EXPECT_EQ(info.Id, QStringLiteral("77"));
    EXPECT_EQ(base.GetDatabaseID(), 77);
    EXPECT_EQ(base.Engine(), nullptr);
    EXPECT_FALSE(base.Opened);
}

TEST_F(FirebirdTest, IdentityReadFromInfoCompletesTheSidecarAndKeepsItsUrl)
{
    const QString path = DatabasePath(QStringLiteral("tiles.fdb"));
    CreateTileDatabase(path, TileSchema::Current, kIdentity);
    const QString iniPath = DatabasePath(QStringLiteral("tiles.ini"));
    WriteFile(iniPath, "[info]\r\nURL=kept\r\n");
    TBaza base(Engines());
    const TBaza::TDBInfo info = base.GetDBInfo(path);
    EXPECT_EQ(info.Name, QStringLiteral("Ceramika"));
    EXPECT_EQ(info.Id, QStringLiteral("314"));
    EXPECT_EQ(info.Url, QStringLiteral("kept"));
    EXPECT_TRUE(base.Opened);
    EXPECT_EQ(base.Kinds, (QStringList{QStringLiteral("Gres"), QStringLiteral("Dekor")}));
    EXPECT_NE(base.Images(), nullptr);
    // The sidecar now holds the identity from INFO alongside the URL it had before.
    EXPECT_EQ(IniValue(iniPath, QStringLiteral("BAZA")), QStringLiteral("Ceramika"));
    EXPECT_EQ(IniValue(iniPath, QStringLiteral("DATA")), QStringLiteral("2021-05-06"));
    EXPECT_EQ(IniValue(iniPath, QStringLiteral("IDBAZY")), QStringLiteral("314"));
    EXPECT_EQ(IniValue(iniPath, QStringLiteral("URL")), QStringLiteral("kept"));
    EXPECT_EQ(base.GetDatabaseID(), 314);

    // An open base stays as it is, whatever path it is given.
    EXPECT_TRUE(base.OpenDB(DatabasePath(QStringLiteral("other.fdb"))));
    // Path is still the first database, although OpenDB returned true.
    EXPECT_EQ(base.Path, path);
}

// A sidecar that is a link out of the databases' folder is replaced by the
// written file; the file it pointed to stays as it was.
TEST_F(FirebirdTest, ALinkedSidecarIsReplacedNotWrittenThrough)
{
    const QString path = DatabasePath(QStringLiteral("tiles.fdb"));
    CreateTileDatabase(path, TileSchema::Current, kIdentity);
    const QString iniPath = DatabasePath(QStringLiteral("tiles.ini"));
    const QString outside = LinkOutside(iniPath, "[info]\r\nURL=kept\r\n");
    TBaza base(Engines());
    EXPECT_EQ(base.GetDBInfo(path).Id, QStringLiteral("314"));
    // The linked-to file keeps its bytes, while the new sidecar still carries the URL.
    EXPECT_EQ(testsupport::ReadFile(outside), QByteArray("[info]\r\nURL=kept\r\n"));
    EXPECT_FALSE(QFileInfo(iniPath).isSymLink());
    EXPECT_EQ(IniValue(iniPath, QStringLiteral("IDBAZY")), QStringLiteral("314"));
    EXPECT_EQ(IniValue(iniPath, QStringLiteral("URL")), QStringLiteral("kept"));
}

TEST_F(FirebirdTest, DatabaseIdFallsBackToInfoAndThenToMinusOne)
{
    struct Case {
        const char *sidecar; // empty: none
        QString content;
        int id;
    };
    // An IDBAZY of 0, or one that is not a number, is passed over for INFO's 314. With no INFO
    // rows, or with an INFO value that is not a number, the id is -1.
    const Case cases[] = {
        {"[info]\r\nIDBAZY=0\r\n", kIdentity, 314},
        {"[info]\r\nIDBAZY=x1\r\n", kIdentity, 314},
        {"[info]\r\nIDBAZY=0\r\n", QString(), -1},
        {"", QStringLiteral("INSERT INTO INFO VALUES ('IDBAZY', 'abc', 0);\n"), -1},
    };
    int n = 0;
    for (const auto &c : cases) {
        // The trace shows n before the increment, so case 0 uses the files named id1.
        SCOPED_TRACE(n);
        const QString path = DatabasePath(QStringLiteral("id%1.fdb").arg(++n));
        CreateTileDatabase(path, TileSchema::Current, c.content);
        if (*c.sidecar)
            WriteFile(DatabasePath(QStringLiteral("id%1.ini").arg(n)), c.sidecar);
        TBaza base(Engines());
        // Path is set directly, so GetDatabaseID finds the sidecar and INFO without GetDBInfo
        // having been called.
        base.Path = path;
        EXPECT_EQ(base.GetDatabaseID(), c.id);
    }
}

TEST_F(FirebirdTest, OnlyTheFiveExtensionsAndAnIniWithUrlOpen)
{
    const QString database = DatabasePath(QStringLiteral("served.fdb"));
    CreateTileDatabase(database, TileSchema::Current, kIdentity);
    // The URL is the absolute path of served.fdb, so remote.ini stands for that database.
    WriteFile(DatabasePath(QStringLiteral("remote.ini")), "[info]\r\nURL=" + database.toUtf8() + "\r\n");
    WriteFile(DatabasePath(QStringLiteral("nourl.ini")), "[info]\r\nBAZA=x\r\n");
    WriteFile(DatabasePath(QStringLiteral("tiles.txt")), "[info]\r\nIDBAZY=5\r\n");

    TBaza text(Engines());
    // tiles.txt has an IDBAZY, but its extension is not one that opens. It yields no id and no
    // engine, and GetInfo throws.
    EXPECT_EQ(text.GetDBInfo(DatabasePath(QStringLiteral("tiles.txt"))).Id, QString());
    EXPECT_FALSE(text.OpenDB());
    EXPECT_EQ(text.Engine(), nullptr);
    EXPECT_THROW(text.GetInfo(QStringLiteral("IDBAZY"), QString()), Exception);

    TBaza withoutUrl(Engines());
    // An ini without a URL is neither identified nor opened.
    EXPECT_EQ(withoutUrl.GetDBInfo(DatabasePath(QStringLiteral("nourl.ini"))).Id, QString());
    EXPECT_FALSE(withoutUrl.Opened);

    // The ini names the database it stands for; its identity comes from there.
    TBaza server(Engines());
    const TBaza::TDBInfo info = server.GetDBInfo(DatabasePath(QStringLiteral("remote.ini")));
    EXPECT_EQ(info.Id, QStringLiteral("314"));
    EXPECT_TRUE(server.Opened);
    server.CloseDB();
    EXPECT_FALSE(server.Opened);
    // CloseDB closes the base but keeps the engine, unlike the two bases above, which never made
    // one.
    EXPECT_NE(server.Engine(), nullptr);
}

// Only a Firebird base is updated from a remote one; another is opened (when
// closed) and left as it is, without a connection to the remote base.
TEST_F(FirebirdTest, AnAccessBaseIsIdentifiedButNotUpdated)
{
    using testsupport::JetColumn;
    using testsupport::JetTable;
    using testsupport::JetType;
    // The extension in upper case still opens as an Access base.
    const QString path = DatabasePath(QStringLiteral("access.MDB"));
    testsupport::WriteJet4Database(
        path, {JetTable{QStringLiteral("Plytki"), {JetColumn{QStringLiteral("ID"), JetType::Long}}, {{1}}},
               JetTable{QStringLiteral("INFO"),
                        {JetColumn{QStringLiteral("KLUCZ")}, JetColumn{QStringLiteral("WARTOSC")}},
                        {{QStringLiteral("IDBAZY"), QStringLiteral("21")}, {QStringLiteral("PRODUCENT"), QStringLiteral("Dostawca")}}}});
    TBaza base(Engines());
    EXPECT_EQ(base.GetDBInfo(path).Name, QStringLiteral("Dostawca"));
    EXPECT_EQ(base.GetDatabaseID(), 21);
    // The identity is written to access.ini even for an Access base.
    EXPECT_EQ(IniValue(DatabasePath(QStringLiteral("access.ini")), QStringLiteral("IDBAZY")), QStringLiteral("21"));

    // Closed first, so the update has to open it again; Opened is true afterwards.
    base.CloseDB();
    QStringList progress;
    base.OnProgress = [&progress](const QString &text, int stage, int) { progress << QString::number(stage) + u' ' + text; };
    base.DbUri = QStringLiteral("fdb://127.0.0.1/1:nothing");
    const TBaza::TUpdateInfo result = base.UpdateFromRemote();
    EXPECT_TRUE(result.Collections.isEmpty());
    EXPECT_TRUE(result.Tiles.isEmpty());
    EXPECT_TRUE(base.Opened);
    // Only the local-connection line of stage 0 is reported; no stage reaches the remote URI set
    // in DbUri.
    EXPECT_EQ(progress, QStringList{QStringLiteral("0 connecting local db '%1'...").arg(path)});
}
