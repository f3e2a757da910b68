/*
 * Tests how TZorvLumio2::CheckTileDatabases turns the tile-database offer in the index reply into
 * download records. The offer is read from the reply the connection module holds in
 * dm_->IndexReply. Each section listed under [zorvlumio_tiles] that exists in the index adds a
 * database record and then its .ini record, in listing order. The fixture forces
 * Setup.SkipDatabases to 0 for each test and restores it afterwards. Further cases cover repeated
 * calls, refused entries, the product's full CheckForUpdates and a tile folder registered in the
 * registry.
 */
#include "connection/remote_file.h"
#include "environment/my_setup.h"
#include "platform/drive_path.h"
#include "products/tile_products.h"
#include "tests/products/update_check_fixture.h"
#include "tests/support/environment/environment_fixture.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using testsupport::ReadFile;

namespace prodtest {
namespace {

// Mixed-case hex, so the expectations below show that the MD5 reaches the record exactly as
// written.
const QString kMd5A = QStringLiteral("0123456789abcdef0123456789ABCDEF");

class TileDatabaseCheckTest : public UpdateCheckFixture {
protected:
    void SetUp() override
    {
        UpdateCheckFixture::SetUp();
        // Setup is process-wide, so the old value is kept here and put back in TearDown; otherwise
        // later tests would inherit the zero.
        oldSkip_ = ::Setup.SkipDatabases;
        ::Setup.SkipDatabases = 0;
    }
    void TearDown() override
    {
        ::Setup.SkipDatabases = oldSkip_;
        UpdateCheckFixture::TearDown();
    }

    // The index reply as the connection module holds it once fetched.
    void HoldIndex(const QString &text)
    {
        // A fresh ini object replaces any earlier reply, so each call starts from this text alone.
        dm_->IndexReply = std::make_unique<TMyIniFile>();
        dm_->IndexReply->LoadFromBytes(text.toLatin1());
    }

    int32_t oldSkip_ = 0;
};

// The listing names three sections (12, 15 and 17), but db_missing has no section unless
// `sections` supplies one, so it normally adds no records.
QString Offer(const QString &sections)
{
    return QStringLiteral("[zorvlumio_tiles]\r\n12=db_a\r\n15=db_missing\r\n17=db_b\r\n") + sections;
}

TEST_F(TileDatabaseCheckTest, TwoDatabasesGiveFourRecordsInOrder)
{
    // db_a gives full addresses, a numeric Size and an MD5; db_b gives a bare file name and a Size
    // of "big", which yields a RemoteSize of 0 below.
    HoldIndex(Offer(QStringLiteral("[db_a]\r\nfileURL=http://h/x/tiles_a.fdb\r\niniURL=http://h/x/tiles_a.ini\r\n"
                                   "Size=4096\r\nMD5=%1\r\n"
                                   "[db_b]\r\nfileURL=tiles_b.mdb\r\niniURL=http://h/tiles_b.ini\r\nSize=big\r\n")
                        .arg(kMd5A)));
    TZorvLumio2 product(ProductFolder());
    EXPECT_TRUE(product.CheckTileDatabases());
    EXPECT_TRUE(product.TilesChecked);

    const struct {
        const char *url, *name;
        int32_t size, remoteSize;
        QString md5;
    } expected[] = {
        {"http://h/x/tiles_a.fdb", "tiles_a.fdb", 0, 4096, kMd5A},
        {"http://h/x/tiles_a.ini", "tiles_a.ini", 0, 4096, {}},
        {"tiles_b.mdb", "tiles_b.mdb", 0, 0, {}},
        {"http://h/tiles_b.ini", "tiles_b.ini", 0, 0, {}},
    };
    // Four records: two each for db_a and db_b, none for db_missing.
    ASSERT_EQ(product.FilesToUpdate.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const TRemoteFile &file = product.FilesToUpdate[i];
        EXPECT_EQ(file.URL, QString::fromLatin1(expected[i].url));
        EXPECT_EQ(file.Name, QString::fromLatin1(expected[i].name));
        // Size stays 0 while RemoteSize comes from the section's Size; db_a's 4096 is copied to
        // its .ini record too, but the MD5 is set only on the database record.
        EXPECT_EQ(file.Size, expected[i].size);
        EXPECT_EQ(file.RemoteSize, expected[i].remoteSize);
        EXPECT_EQ(file.MD5, expected[i].md5);
        // With AbsoluteFolder false, "plytki/" is relative to the product folder.
        EXPECT_EQ(file.Dir, QStringLiteral("plytki/"));
        EXPECT_EQ(file.State, TAplikacja::OutdatedState);
        EXPECT_FALSE(file.AbsoluteFolder);
        EXPECT_FALSE(file.RunFile);
        EXPECT_NE(file.Time, 0);
    }
}

// The work is done once; later calls only say whether anything waits.
TEST_F(TileDatabaseCheckTest, LaterCallsAnswerWhetherFilesWait)
{
    const QString offer = Offer(QStringLiteral("[db_a]\r\nfileURL=a/t.fdb\r\niniURL=a/t.ini\r\n"));
    const struct {
        const char *name;
        int32_t skip;
        QString index;
        size_t records;
    } cases[] = {
        {"offer", 0, offer, 2},
        {"skipdb", 1, offer, 0},
        {"no offer", 0, QStringLiteral("[zorvlumio]\r\nURL=x\r\n"), 0},
        {"no index", 0, QString(), 0},
    };
    // Skip set, an index without the tiles section, and no index at all each yield zero records,
    // yet the first call still returns true.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ::Setup.SkipDatabases = c.skip;
        // An empty index stands for no reply at all, so the held reply is dropped.
        if (c.index.isEmpty())
            dm_->IndexReply.reset();
        else
            HoldIndex(c.index);
        TZorvLumio2 product(ProductFolder());
        EXPECT_TRUE(product.CheckTileDatabases());
        EXPECT_EQ(product.FilesToUpdate.size(), c.records);
        // The second call does no work and only reports whether records wait: true for the offer
        // case and false for the other three.
        EXPECT_EQ(product.CheckTileDatabases(), c.records > 0);
        // On an empty list this resize adds a default record, so the third call sees one waiting
        // record in every case and adds nothing.
        product.FilesToUpdate.resize(1);
        EXPECT_TRUE(product.CheckTileDatabases());
        EXPECT_EQ(product.FilesToUpdate.size(), 1u);
    }
}

// Names taken from the server's addresses pass the checks of every record;
// a refused half takes its partner with it.
TEST_F(TileDatabaseCheckTest, UnsafeEntriesAreRefusedWithALogLine)
{
    // Three refusals: db_a's fileURL ends in "..", db_b's iniURL has no file name, and db_missing
    // carries a malformed MD5. Each refused section loses both of its records and writes one log
    // line.
    HoldIndex(Offer(QStringLiteral("[db_a]\r\nfileURL=http://h/..\r\niniURL=http://h/a.ini\r\n"
                                   "[db_b]\r\nfileURL=http://h/b.fdb\r\niniURL=http://h/\r\n"
                                   "[db_missing]\r\nfileURL=http://h/c.fdb\r\niniURL=http://h/c.ini\r\nMD5=12z\r\n")));
    TZorvLumio2 product(ProductFolder());
    EXPECT_TRUE(product.CheckTileDatabases());
    EXPECT_TRUE(product.FilesToUpdate.empty());
    EXPECT_EQ(ProgramLog().filter(QStringLiteral("Tile databases: refused entry")).size(), 3);
}

// The tile product runs both halves of its check.
TEST_F(TileDatabaseCheckTest, TheTileProductsCheckAddsTheDatabasesToItsFiles)
{
    // Unlike HoldIndex, the index is served over HTTP here, so CheckForUpdates fetches both the
    // index and the file list.
    ServeIndex(QStringLiteral("[zorvlumio]\r\nFileListURL=%1\r\nURL=%2\r\n")
                   .arg(Url("list.php"), Url("files/"))
               + Offer(QStringLiteral("[db_a]\r\nfileURL=%1\r\niniURL=%2\r\n").arg(Url("t.fdb"), Url("t.ini"))));
    ServeText("/list.php", "[info]\r\nFileCount=1\r\n[File0]\r\nName=lumio.exe\r\nTime=2030-01-01 10:00:00\r\n");
    TZorvLumio2 product(ProductFolder());
    // The section name picks [zorvlumio] out of the index for the product's own files.
    product.SectionName = QStringLiteral("zorvlumio");
    EXPECT_TRUE(product.CheckForUpdates());
    QStringList names;
    for (const TRemoteFile &file : product.FilesToUpdate)
        names.append(file.Name);
    // The product's own file comes first and the database pair follows it.
    EXPECT_EQ(names, (QStringList {"lumio.exe", "t.fdb", "t.ini"}));
}

// A registered tile folder is a place of its own: the database arrives there
// and nowhere else.
TEST_F(TileDatabaseCheckTest, ARegisteredTileFolderReceivesTheDatabase)
{
    // Registering D:\Tiles under DBPATHS\tiles makes the database record an absolute-folder
    // record.
    envtest::SetString(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VELDMARK\\DBPATHS\\tiles"), QStringLiteral("0"),
                       QStringLiteral("D:\\Tiles"));
    const QByteArray database = "tile database";
    // The MD5 is taken from the served bytes so that the download's check matches.
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(database, QCryptographicHash::Md5).toHex());
    ServeText("/db/t.fdb", database);
    HoldIndex(Offer(QStringLiteral("[db_a]\r\nfileURL=%1\r\niniURL=%2\r\nSize=%3\r\nMD5=%4\r\n")
                        .arg(Url("db/t.fdb"), Url("db/t.ini"))
                        .arg(database.size())
                        .arg(md5)));
    TZorvLumio2 product(ProductFolder());
    ASSERT_TRUE(product.CheckTileDatabases());
    ASSERT_EQ(product.FilesToUpdate.size(), 2u);
    TRemoteFile &record = product.FilesToUpdate[0];
    EXPECT_TRUE(record.AbsoluteFolder);
    ASSERT_TRUE(record.DownloadDirect(dm_->CacheFolder, true));
    ASSERT_TRUE(record.Install(QString()));
    // MapWindowsPath turns the registered Windows path into a path on the test host.
    EXPECT_EQ(ReadFile(platform::MapWindowsPath(QStringLiteral("D:\\Tiles\\t.fdb"))), database);
    // Nothing is written to the product's own tile folder.
    EXPECT_FALSE(QFileInfo::exists(ProductFolder() + QStringLiteral("Tiles/t.fdb")));
}

} // namespace
} // namespace prodtest
