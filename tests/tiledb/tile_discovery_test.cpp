/*
 * Tests how TDM finds tile and grout bases. Files under the program's "plytki" folder, or under
 * registered folders, are grouped by base name, and one file of each name is picked by extension
 * rank. A sidecar ini gives the name, date and id without opening the database. Bases are kept
 * once per id: a repeat goes to Skipped and a file that cannot be read goes to Damaged.
 * DiscoveryTest points ProgramDir at a scratch folder of FirebirdTest and writes each case's files
 * there, and KeptNames reads back the kept bases' file names in order.
 */
#include "tests/tiledb/firebird_test_support.h"

#include "tiledb/tile_discovery.h"

#include "environment/profile_ini.h"
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>

using testsupport::CreateTileDatabase;
using testsupport::TileSchema;
using testsupport::WriteFile;

namespace {

QByteArray Sidecar(const char *name, const char *date, const char *id)
{
    // Builds an [info] section with CRLF lines. The tests show BAZA and DATA listed as "BAZA
    // (DATA)" in BaseNames, and IDBAZY as the id that FindBase looks up.
    return QByteArray("[info]\r\nBAZA=") + name + "\r\nDATA=" + date + "\r\nIDBAZY=" + id + "\r\n";
}

class DiscoveryTest : public FirebirdTest {
protected:
    // ProgramDir is set before any scan, so every ScanDatabases call looks under this test's own
    // folder.
    DiscoveryTest() : dm_(Engines()) { dm_.ProgramDir = DatabasePath(QStringLiteral("program")); }

    // Tile(QString()) yields the folder itself, which the first test creates with mkpath.
    QString Tile(const QString &name) const { return DatabasePath(QStringLiteral("program/plytki/") + name); }

    QStringList KeptNames() const
    {
        QStringList names;
        for (const auto &base : dm_.Bases)
            names << QFileInfo(base->Path).fileName();
        return names;
    }

    TDM dm_;
};

} // namespace

TEST(FileNameSort, BaseNameFirstThenTheExtensionRank)
{
    const TFileNameSort less;
    // The folders differ, yet only the extension decides here, with letter case ignored: fdb ranks
    // before mdb.
    EXPECT_TRUE(less(QStringLiteral("/b/Tiles.FDB"), QStringLiteral("/a/tiles.mdb")));
    // This and the next three checks give the rank order mdb, ini, xdb, cdb, adb.
    EXPECT_TRUE(less(QStringLiteral("tiles.MDB"), QStringLiteral("tiles.ini")));
    EXPECT_TRUE(less(QStringLiteral("tiles.ini"), QStringLiteral("tiles.xdb")));
    EXPECT_TRUE(less(QStringLiteral("tiles.xdb"), QStringLiteral("tiles.cdb")));
    EXPECT_TRUE(less(QStringLiteral("tiles.cdb"), QStringLiteral("tiles.adb")));
    // The base name is compared before the rank: "a" precedes "B" once folded, even though cdb
    // ranks after fdb.
    EXPECT_TRUE(less(QStringLiteral("a.cdb"), QStringLiteral("B.fdb")));
    // Only A to Z are folded, to capitals: "_" comes after them.
    EXPECT_TRUE(less(QStringLiteral("ab.fdb"), QStringLiteral("a_.fdb")));
    // Neither path orders before the other, so the two are one name of one rank wherever they lie.
    EXPECT_FALSE(less(QStringLiteral("/x/TILES.fdb"), QStringLiteral("/y/tiles.FDB")));
    EXPECT_FALSE(less(QStringLiteral("/y/tiles.FDB"), QStringLiteral("/x/TILES.fdb")));
}

TEST_F(DiscoveryTest, OneFilePerNameTheLowestRankWinsAndOthersAreNotOpened)
{
    // The Firebird file has no sidecar and is read; the Access file of its
    // name is garbage that must not be touched.
    ASSERT_TRUE(QDir().mkpath(Tile(QString())));
    CreateTileDatabase(Tile(QStringLiteral("tiles.FDB")), TileSchema::Current,
                       QStringLiteral("INSERT INTO INFO VALUES ('PRODUCENT', 'Ceramika', 0);\n"
                                      "INSERT INTO INFO VALUES ('DATA', '2021-01-01', 0);\n"
                                      "INSERT INTO INFO VALUES ('IDBAZY', '5', 0);\n"));
    WriteFile(Tile(QStringLiteral("tiles.mdb")), "not an Access file");
    WriteFile(Tile(QStringLiteral("tiles.ini")), "[info]\r\nURL=not opened\r\n");
    // An xdb beside its sidecar: the ini ranks first and answers alone.
    WriteFile(Tile(QStringLiteral("walls.XDB")), "not a data packet");
    WriteFile(Tile(QStringLiteral("walls.ini")), Sidecar("Walls", "2022-02-02", "6"));
    // No identity: dropped silently.
    WriteFile(Tile(QStringLiteral("notes.ini")), "[other]\r\nIDBAZY=9\r\n");

    // Only two bases are counted. notes.ini has no [info] identity, and tiles.mdb and tiles.ini
    // lose to tiles.FDB.
    EXPECT_EQ(dm_.ScanDatabases(), 2);
    EXPECT_EQ(KeptNames(), (QStringList{QStringLiteral("tiles.FDB"), QStringLiteral("walls.ini")}));
    EXPECT_EQ(dm_.BaseNames, (QStringList{QStringLiteral("Ceramika (2021-01-01)"), QStringLiteral("Walls (2022-02-02)")}));
    EXPECT_TRUE(dm_.Skipped.isEmpty());
    EXPECT_TRUE(dm_.Damaged.isEmpty());
    // The Firebird file's sidecar was written from INFO; the ini base stayed shut.
    EXPECT_EQ(TProfileIni(Tile(QStringLiteral("tiles.ini"))).ReadString(QStringLiteral("info"), QStringLiteral("IDBAZY"), {}),
              QStringLiteral("5"));
    // Opened shows that only the fdb base without a sidecar was read.
    EXPECT_TRUE(dm_.Bases[0]->Opened);
    EXPECT_FALSE(dm_.Bases[1]->Opened);
    // FindBase matches IDBAZY: walls.ini carries 6, and no base carries 7.
    EXPECT_EQ(dm_.FindBase(6), dm_.Bases[1].get());
    EXPECT_EQ(dm_.FindBase(7), nullptr);
}

TEST_F(DiscoveryTest, ASecondBaseOfAnIdIsSkippedAndADamagedOneLeftOut)
{
    // An empty fdb file beside its sidecar is never read; the ini answers for it.
    WriteFile(Tile(QStringLiteral("a.fdb")), "");
    WriteFile(Tile(QStringLiteral("a.ini")), Sidecar("A", "1", "3"));
    WriteFile(Tile(QStringLiteral("b.fdb")), "");
    // B.INI pairs with b.fdb despite its case and repeats id 3 of a.ini. b sorts after a, so a is
    // kept.
    WriteFile(Tile(QStringLiteral("B.INI")), Sidecar("B", "2", "3"));
    // No sidecar, and the file is no database: the engine raises.
    WriteFile(Tile(QStringLiteral("broken.fdb")), "garbage");
    WriteFile(Tile(QStringLiteral("c.fdb")), "");
    WriteFile(Tile(QStringLiteral("c.ini")), Sidecar("C", "3", "4"));

    EXPECT_EQ(dm_.ScanDatabases(), 2);
    EXPECT_EQ(KeptNames(), (QStringList{QStringLiteral("a.fdb"), QStringLiteral("c.fdb")}));
    // Skipped holds the database file's path, not the sidecar's.
    EXPECT_EQ(dm_.Skipped, QStringList{Tile(QStringLiteral("b.fdb"))});
    ASSERT_EQ(dm_.Damaged.size(), 1);
    // Each Damaged entry starts with the file's path and ": ".
    EXPECT_TRUE(dm_.Damaged[0].startsWith(Tile(QStringLiteral("broken.fdb")) + QStringLiteral(": ")));

    // A second scan rebuilds the list from the start.
    EXPECT_EQ(dm_.ScanDatabases(), 2);
    // Two names, not four, so the second scan cleared the lists the first scan filled.
    EXPECT_EQ(dm_.BaseNames.size(), 2);
}

TEST_F(DiscoveryTest, RegisteredFoldersReplaceTheProductsAndTheFirstCopyOfANameCounts)
{
    const QString first = DatabasePath(QStringLiteral("first"));
    const QString second = DatabasePath(QStringLiteral("second"));
    // The key holds the folders as values "0" and "1".
    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("Software\\VELDMARK\\DBPATHS\\tiles"), true));
    registry.WriteString(QStringLiteral("0"), first);
    registry.WriteString(QStringLiteral("1"), second);
    WriteFile(first + QStringLiteral("/tiles.fdb"), "");
    WriteFile(first + QStringLiteral("/tiles.ini"), Sidecar("First", "1", "1"));
    WriteFile(second + QStringLiteral("/tiles.fdb"), "");
    WriteFile(second + QStringLiteral("/tiles.ini"), Sidecar("Second", "2", "2"));
    WriteFile(second + QStringLiteral("/other.fdb"), "");
    WriteFile(second + QStringLiteral("/other.ini"), Sidecar("Other", "3", "3"));
    WriteFile(Tile(QStringLiteral("own.fdb")), "");
    WriteFile(Tile(QStringLiteral("own.ini")), Sidecar("Own", "4", "4"));

    // own.fdb in the program folder is not counted, so the registered folders take the place of
    // the program's own.
    EXPECT_EQ(dm_.ScanDatabases(), 2);
    // Both folders hold tiles.fdb. The copy from folder "0" is kept although its id differs, so
    // the file name, not the id, decides. Kept names follow file-name order, so "other" comes
    // before "tiles".
    EXPECT_EQ(dm_.BaseNames, (QStringList{QStringLiteral("Other (3)"), QStringLiteral("First (1)")}));
    EXPECT_EQ(dm_.Bases[1]->Path, first + QStringLiteral("/tiles.fdb"));
}

TEST_F(DiscoveryTest, GroutBasesAreKeptOncePerIdAndTheUsersIsMarked)
{
    const QString grouts = DatabasePath(QStringLiteral("program/fugi/"));
    WriteFile(grouts + QStringLiteral("a.fdb"), "");
    WriteFile(grouts + QStringLiteral("a.ini"), "[info]\r\nBAZA=Fugi\r\nDATA=1\r\nIDBAZY=8\r\nUzytkownika=0\r\n");
    WriteFile(grouts + QStringLiteral("b.FDB"), "");
    WriteFile(grouts + QStringLiteral("b.ini"), "[info]\r\nBAZA=Copy\r\nDATA=2\r\nIDBAZY=8\r\nUzytkownika=0\r\n");
    WriteFile(grouts + QStringLiteral("mine.fdb"), "");
    WriteFile(grouts + QStringLiteral("MINE.ini"), "[info]\r\nBAZA=Moje\r\nDATA=3\r\nIDBAZY=9\r\nUzytkownika=1\r\n");

    // Zero, because only grout bases exist; they are listed in GroutNames instead.
    EXPECT_EQ(dm_.ScanDatabases(), 0);
    // a.ini and b.ini share id 8, and a sorts first, so b's name is not listed.
    EXPECT_EQ(dm_.GroutNames, (QStringList{QStringLiteral("Fugi (1)"), QStringLiteral("Moje (3)")}));
    EXPECT_EQ(dm_.Skipped, QStringList{grouts + QStringLiteral("b.FDB")});
    // Uzytkownika=1 in MINE.ini marks that base as UserGrout, the same one FindGroutBase(9)
    // returns.
    ASSERT_NE(dm_.UserGrout, nullptr);
    EXPECT_EQ(dm_.UserGrout, dm_.FindGroutBase(9));
}
