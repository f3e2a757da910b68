#include "environment/my_setup.h"
#include "products/tile_products.h"
#include "tests/products/update_check_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/firebird_server.h"
#include "tests/support/test_environment.h"
#include "tiledb/tile_discovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::CreateTileDatabase;
using testsupport::FirebirdServer;
using testsupport::ReadFile;
using testsupport::TileSchema;
using testsupport::WriteFile;

namespace prodtest {
namespace {

// One password is shared by the test server and the engine settings in Engines, so the two must
// agree.
const QString kPassword = QStringLiteral("tiles-5m");

// The local base 314: producer Stara, dated 2023-01-01, with collection 1 named 'Old name' and
// tile 1.
const QString kLocal = QStringLiteral(
    "INSERT INTO INFO VALUES ('CONVERT_DATE', 'c1', 0);\n"
    "INSERT INTO INFO VALUES ('PRODUCENT', 'Stara', 0);\n"
    "INSERT INTO INFO VALUES ('DATA', '2023-01-01', 0);\n"
    "INSERT INTO INFO VALUES ('IDBAZY', '314', 0);\n"
    "INSERT INTO INFO VALUES ('COMPAT20', 'yes', 0);\n"
    "INSERT INTO INFO VALUES ('COMPAT21', 'yes', 0);\n"
    "INSERT INTO KOLEKCJE VALUES (1, 1, '2023-01-01');\n"
    "INSERT INTO KOLEKCJE_NAZWY VALUES (1, 0, 'Old name');\n"
    "INSERT INTO PLYTKI (PLYTKA_ID, DATAMOD) VALUES (1, '2023-01-01');\n");

// The server copy of base 314 is newer (2024-02-01) and has collections 1 and 2 and a named tile
// 2. The test below expects two collection lines and one tile line in the report from these rows.
const QString kRemote = QStringLiteral(
    "INSERT INTO INFO VALUES ('CONVERT_DATE', 'c1', 0);\n"
    "INSERT INTO INFO VALUES ('PRODUCENT', 'Ceramika', 0);\n"
    "INSERT INTO INFO VALUES ('DATA', '2024-02-01', 0);\n"
    "INSERT INTO INFO VALUES ('IDBAZY', '314', 0);\n"
    "INSERT INTO KOLEKCJE VALUES (1, 1, '2024-02-01');\n"
    "INSERT INTO KOLEKCJE VALUES (2, 1, '2024-02-01');\n"
    "INSERT INTO KOLEKCJE_NAZWY VALUES (1, 0, 'Kolekcja A');\n"
    "INSERT INTO KOLEKCJE_NAZWY VALUES (2, 0, 'Nowa');\n"
    "INSERT INTO PLYTKI (PLYTKA_ID, DATAMOD) VALUES (2, '2024-02-01');\n"
    "INSERT INTO PLYTKI_NAZWY VALUES (2, 0, 'Two');\n");

class TileDatabaseUpdateTest : public UpdateCheckFixture {
protected:
    void SetUp() override
    {
        // The Firebird client is prepared before the base fixture's SetUp runs.
        testsupport::FirebirdClientRoot();
        UpdateCheckFixture::SetUp();
        oldSkip_ = ::Setup.SkipDatabases;
        ::Setup.SkipDatabases = 0;
        // Records use the Dir "plytki/", so the local bases live here.
        tiles_ = ProductFolder() + QStringLiteral("plytki/");
        ASSERT_TRUE(QDir().mkpath(tiles_));
    }
    void TearDown() override
    {
        ::Setup.SkipDatabases = oldSkip_;
        UpdateCheckFixture::TearDown();
    }

    void HoldIndex(const QString &text)
    {
        dm_->IndexReply = std::make_unique<TMyIniFile>();
        dm_->IndexReply->LoadFromBytes(text.toUtf8());
    }

    static std::shared_ptr<TTileEngineFactory> Engines()
    {
        TFirebirdSettings settings = TFirebirdSettings::Defaults();
        settings.remote.password = kPassword;
        // Only loopback is trusted, which is where FirebirdServer runs.
        settings.trustedHosts = {QStringLiteral("127.0.0.1")};
        return std::make_shared<TTileEngineFactory>(settings, [] { return 0; });
    }

    // The server's copy of the tile base, served by `server`; its address.
    static QString ServeRemoteTiles(FirebirdServer &server)
    {
        CreateTileDatabase(server.DatabasePath(QStringLiteral("tiles")), TileSchema::Current, kRemote);
        server.Start();
        return QStringLiteral("fdb://") + server.ConnectionString(QStringLiteral("tiles"));
    }

    // The download addresses come from the section name; DATA is compared with the local base's
    // date, and dbURI is the source of the rows.
    static QString Entry(const QString &section, const QString &date, const QString &uri)
    {
        return QStringLiteral("[%1]\r\nfileURL=http://h/%1.fdb\r\niniURL=http://h/%1.ini\r\nDATA=%2\r\ndbURI=%3\r\n")
            .arg(section, date, uri);
    }

    // The local base 314 offered for an update from `uri`, and the product's
    // tile bases updated; the updates that counted.
    std::vector<TAplikacja2::TTileUpdate> UpdateTheOneBase(const QString &uri)
    {
        HoldIndex(QStringLiteral("[zorvlumio_tiles]\r\n314=a\r\n") + Entry(QStringLiteral("a"), QStringLiteral("2024-02-01"), uri));
        TZorvLumio2 product(ProductFolder());
        product.TileEngines = Engines();
        EXPECT_TRUE(product.CheckTileDatabases());
        // Clearing the records means InstallUpdates downloads nothing and only runs the in-place
        // update.
        product.FilesToUpdate.clear();
        product.InstallUpdates(TStatusText());
        return product.TileUpdates;
    }

    int32_t oldSkip_ = 0;
    QString tiles_;
};

} // namespace

// The server's entry with a server database leads to an updated local base,
// its report beside it and a line of the product's report; the bases whose
// update fails are closed, and the user hears of it once.
TEST_F(TileDatabaseUpdateTest, MarkedBasesAreUpdatedFromTheServerDatabaseWithTheirReport)
{
    FirebirdServer server(kPassword);
    QString uri;
    ASSERT_NO_FATAL_FAILURE(uri = ServeRemoteTiles(server));

    // Base 314 is the only real database; the bases below exist only through their sidecars.
    CreateTileDatabase(tiles_ + QStringLiteral("tiles.fdb"), TileSchema::Current, kLocal);
    // Two earlier reports already exist. The new report takes _Update.txt and moves the old one to
    // the first free number, _Update(2); _Update(1) is left alone.
    WriteFile(tiles_ + QStringLiteral("_Update.txt"), "earlier");
    WriteFile(tiles_ + QStringLiteral("_Update(1).txt"), "earliest");
    // Bases known by their sidecars alone: two whose files are no databases,
    // one as new as the server's, one offered from a local path.
    const struct {
        const char *name, *id, *date;
    } sidecarOnly[] = {{"broken_a", "315", "2020-01-01"}, {"broken_b", "316", "2020-01-01"},
                       {"current", "317", "2024-02-01"}, {"local", "318", "2020-01-01"}};
    // Each sidecar gives a BAZA name, a DATA date and an IDBAZY, while the database file holds
    // garbage bytes.
    for (const auto &base : sidecarOnly) {
        WriteFile(tiles_ + QLatin1String(base.name) + QStringLiteral(".fdb"), "garbage");
        WriteFile(tiles_ + QLatin1String(base.name) + QStringLiteral(".ini"),
                  QByteArray("[info]\r\nBAZA=") + base.name + "\r\nDATA=" + base.date + "\r\nIDBAZY=" + base.id + "\r\n");
    }
    // 999 has no local base, so it adds nothing to Bases. 317 has the same date as the server and
    // is not marked. 318 points at a local path and is refused.
    HoldIndex(QStringLiteral("[zorvlumio_tiles]\r\n314=a\r\n315=b\r\n316=c\r\n317=d\r\n318=e\r\n999=f\r\n")
              + Entry(QStringLiteral("a"), QStringLiteral("2024-02-01"), uri)
              + Entry(QStringLiteral("b"), QStringLiteral("2024-02-01"), uri)
              + Entry(QStringLiteral("c"), QStringLiteral("2024-02-01"), uri)
              + Entry(QStringLiteral("d"), QStringLiteral("2024-02-01"), uri)
              + Entry(QStringLiteral("e"), QStringLiteral("2024-02-01"), tiles_ + QStringLiteral("tiles.fdb"))
              + Entry(QStringLiteral("f"), QStringLiteral("2024-02-01"), uri));
    QStringList shown;
    // Captures every message shown to the user, so the test can check that both failures produce
    // one message.
    dm_->Hooks().showMessage = [&shown](const QString &text) { shown << text; };

    TZorvLumio2 product(ProductFolder());
    product.TileEngines = Engines();
    ASSERT_TRUE(product.CheckTileDatabases());
    TDM *databases = product.TileDatabases();
    ASSERT_NE(databases, nullptr);
    // Five bases: 314 and the four sidecar-only ones from 315 to 318.
    ASSERT_EQ(databases->Bases.size(), 5u);
    TBaza *marked = databases->FindBase(314);
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->UpdatePending);
    EXPECT_EQ(marked->DbUri, uri);
    EXPECT_EQ(marked->FileUrl, QStringLiteral("http://h/a.fdb"));
    EXPECT_EQ(marked->IniUrl, QStringLiteral("http://h/a.ini"));
    EXPECT_FALSE(databases->FindBase(317)->UpdatePending);
    EXPECT_FALSE(databases->FindBase(318)->UpdatePending);
    EXPECT_TRUE(ProgramLog().contains(QStringLiteral("Tile databases: refused dbURI of database 318: not a server database")));

    // The records of the complete files are not downloaded here.
    product.FilesToUpdate.clear();
    product.InstallUpdates(TStatusText());

    EXPECT_EQ(ReadFile(tiles_ + QStringLiteral("_Update.txt")), QByteArray("NC: Kolekcja A\r\nNC: Nowa\r\nNT: Two\r\n"));
    EXPECT_EQ(ReadFile(tiles_ + QStringLiteral("_Update(1).txt")), QByteArray("earliest"));
    EXPECT_EQ(ReadFile(tiles_ + QStringLiteral("_Update(2).txt")), QByteArray("earlier"));
    ASSERT_EQ(product.TileUpdates.size(), 1u);
    // The name is built from the producer and date the base had before the update; after it, the
    // producer reads Ceramika.
    EXPECT_EQ(product.TileUpdates[0].Name, QStringLiteral("Stara (2023-01-01)"));
    EXPECT_EQ(product.TileUpdates[0].Id, 314);
    EXPECT_EQ(product.TileUpdates[0].Collections, 2);
    EXPECT_EQ(product.TileUpdates[0].Tiles, 1);
    EXPECT_EQ(marked->GetInfo(QStringLiteral("PRODUCENT"), QString()), QStringLiteral("Ceramika"));
    EXPECT_EQ(dm_->TotalPercent, 100);

    // The run's report counts each base, the failed ones too.
    EXPECT_EQ(product.InPlaceUpdates.updated, QStringList{QStringLiteral("tile database Stara (2023-01-01)")});
    // broken_a and broken_b are marked for update, but their files are no databases, so both fail
    // and are named from their sidecars.
    EXPECT_EQ(product.InPlaceUpdates.failed, (QStringList{QStringLiteral("tile database broken_a (2020-01-01)"),
                                                          QStringLiteral("tile database broken_b (2020-01-01)")}));

    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(shown[0].isEmpty());
    EXPECT_EQ(ProgramLog().filter(QStringLiteral("Tile database update failed: broken_")).size(), 2);
    // A base whose update failed is left closed.
    EXPECT_FALSE(databases->FindBase(315)->Opened);
}

// Once the rows are committed, a sidecar and a report that cannot be written
// are logged as what they are, and the update still counts.
TEST_F(TileDatabaseUpdateTest, FailuresAfterTheCommitAreLoggedAndTheUpdateCounts)
{
    FirebirdServer server(kPassword);
    QString uri;
    ASSERT_NO_FATAL_FAILURE(uri = ServeRemoteTiles(server));
    CreateTileDatabase(tiles_ + QStringLiteral("tiles.fdb"), TileSchema::Current, kLocal);
    // The sidecar and the report are folders: no earlier report to move
    // aside, and nothing a file can be renamed over.
    ASSERT_TRUE(QDir().mkpath(tiles_ + QStringLiteral("tiles.ini")));
    ASSERT_TRUE(QDir().mkpath(tiles_ + QStringLiteral("_Update.txt/kept")));
    QStringList shown;
    dm_->Hooks().showMessage = [&shown](const QString &text) { shown << text; };

    const std::vector<TAplikacja2::TTileUpdate> updates = UpdateTheOneBase(uri);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].Collections, 2);
    EXPECT_EQ(updates[0].Tiles, 1);
    EXPECT_TRUE(shown.isEmpty());
    const QStringList log = ProgramLog();
    EXPECT_TRUE(log.filter(QStringLiteral("Tile database update failed")).isEmpty()) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("updated, but: The identity could not be written to ")).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("updated, but: The report ")).size(), 1) << log.join(u'\n').toStdString();
    // The folder's contents survive the failed report write.
    EXPECT_TRUE(QFileInfo::exists(tiles_ + QStringLiteral("_Update.txt/kept")));
}

// A tile folder that is a link out of the product gets no report through it,
// new or moved aside: the write stops at the link, says so, and the update
// still counts.
TEST_F(TileDatabaseUpdateTest, TheReportIsNotWrittenThroughALinkedTileFolder)
{
    FirebirdServer server(kPassword);
    QString uri;
    ASSERT_NO_FATAL_FAILURE(uri = ServeRemoteTiles(server));
    const struct {
        const char *earlier; // the report already there, if any
        const char *logged;
    } cases[] = {{nullptr, "updated, but: The report "}, {"earlier", "updated, but: The earlier report could not be moved aside"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.logged);
        // Taking the current log size lets each case read only its own log lines.
        const qsizetype logged = ProgramLog().size();
        testsupport::TemporaryFolder elsewhere;
        testsupport::Remove(ProductFolder() + QStringLiteral("plytki"));
        ASSERT_TRUE(testsupport::Remove(tiles_));
        // The tile folder becomes a symbolic link to a temporary folder, and the local base is
        // then created through that link.
        ASSERT_TRUE(QFile::link(elsewhere.Path(), ProductFolder() + QStringLiteral("plytki")));
        CreateTileDatabase(tiles_ + QStringLiteral("tiles.fdb"), TileSchema::Current, kLocal);
        if (c.earlier)
            WriteFile(elsewhere.FilePath(QStringLiteral("_Update.txt")), c.earlier);

        const std::vector<TAplikacja2::TTileUpdate> updates = UpdateTheOneBase(uri);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].Collections, 2);
        // The linked folder holds either nothing or only the untouched earlier report.
        EXPECT_EQ(QDir(elsewhere.Path()).entryList({QStringLiteral("_Update*")}, QDir::AllEntries | QDir::Hidden | QDir::System).size(),
                  c.earlier ? 1 : 0);
        if (c.earlier) {
            EXPECT_EQ(ReadFile(elsewhere.FilePath(QStringLiteral("_Update.txt"))), QByteArray(c.earlier));
        }
        const QStringList log = ProgramLog().mid(logged);
        // Exactly one new log line carries both the expected message and "symbolic link".
        EXPECT_EQ(log.filter(QLatin1String(c.logged)).filter(QStringLiteral("symbolic link")).size(), 1) << log.join(u'\n').toStdString();
    }
}

TEST_F(TileDatabaseUpdateTest, NoTileDatabaseWorkWithSkipdb)
{
    ::Setup.SkipDatabases = 1;
    WriteFile(tiles_ + QStringLiteral("a.fdb"), "");
    WriteFile(tiles_ + QStringLiteral("a.ini"), "[info]\r\nIDBAZY=314\r\n");
    HoldIndex(QStringLiteral("[zorvlumio_tiles]\r\n314=a\r\n")
              + Entry(QStringLiteral("a"), QStringLiteral("2024-02-01"), QStringLiteral("fdb://127.0.0.1:x")));
    TZorvLumio2 product(ProductFolder());
    product.TileEngines = Engines();
    EXPECT_TRUE(product.CheckTileDatabases());
    // With SkipDatabases set, no tile database object is created and no bases are read.
    EXPECT_EQ(product.TileDatabases(), nullptr);
    EXPECT_EQ(product.ReadDatabases(), 0);
}

} // namespace prodtest
