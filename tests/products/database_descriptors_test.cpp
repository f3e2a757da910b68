/*
 * Tests the database descriptors: TABazaDanych reads a folder's ini into Kind, IniPath, Baza,
 * Data, Packed and Version, and TRBazaDanych also lists the local files and decides through
 * NeedsUpdate which remote files are newer. MakeFolder and Ini build the folders and ini texts,
 * and each test builds a descriptor and checks its fields. The last tests check how a
 * first-generation tile product fills LocalDatabases from its plytki folder.
 */
#include "products/database_descriptors.h"
#include "products/tile_products.h"
#include "tests/products/products_fixture.h"
#include "tests/support/test_environment.h"

#include <QDir>

#include <gtest/gtest.h>

#include <limits>

using Quillon::TABazaDanych;
using Quillon::TRBazaDanych;
using testsupport::TestEnvironment;
using testsupport::WriteFile;

namespace {

// The returned path ends in a slash, the form the descriptors keep in Folder.
QString MakeFolder(const TestEnvironment &env, const QString &name)
{
    QDir().mkpath(env.FilePath(name));
    return env.FilePath(name) + QLatin1Char('/');
}

// BAZA and DATA go into [info]; packer adds a [PAKER] section with one entry.
QByteArray Ini(const char *baza, const char *data, bool packer = false)
{
    QByteArray text = QByteArray("[info]\r\nBAZA=") + baza + "\r\nDATA=" + data + "\r\n";
    if (packer)
        text += "[PAKER]\r\nfile=AGD.BAZ\r\n";
    return text;
}

TEST(DatabaseDescriptor, TheFolderGetsOneTrailingSeparator)
{
    TestEnvironment env;
    const QString folder = MakeFolder(env, QStringLiteral("db"));
    EXPECT_EQ(TABazaDanych(folder, QString()).Folder, folder);
    // With or without a trailing slash, the folder ends with exactly one.
    EXPECT_EQ(TABazaDanych(folder.chopped(1), QString()).Folder, folder);
}

TEST(DatabaseDescriptor, TheIniFilesAreTriedInTheirOrder)
{
    struct Case {
        QStringList files;
        int32_t kind;
        const char *ini;
    };
    // Together the cases give the order baza.ini, ferrin.ini, agd.ini, e.g. ferrin.ini beats
    // agd.ini and baza.ini beats both; BAZA.INI is found with its own spelling kept in IniPath.
    const Case cases[] = {
        {{"agd.ini", "ferrin.ini"}, TABazaDanych::kInteriors, "ferrin.ini"},
        {{"baza.ini", "agd.ini"}, TABazaDanych::kGeneral, "baza.ini"},
        {{"agd.ini"}, TABazaDanych::kAppliances, "agd.ini"},
        {{"BAZA.INI"}, TABazaDanych::kGeneral, "BAZA.INI"},
        {{"ferrin.ini", "baza.ini", "agd.ini"}, TABazaDanych::kGeneral, "baza.ini"},
    };
    int number = 0;
    for (const Case &c : cases) {
        TestEnvironment env;
        SCOPED_TRACE(number++);
        const QString folder = MakeFolder(env, QStringLiteral("db"));
        for (const QString &file : c.files)
            WriteFile(folder + file, Ini(qPrintable(file), "2020-01-02"));
        const TABazaDanych db(folder, QString());
        EXPECT_EQ(db.Kind, c.kind);
        EXPECT_EQ(db.IniPath, folder + QString::fromLatin1(c.ini));
        EXPECT_EQ(db.Baza, QString::fromLatin1(c.ini));
        EXPECT_EQ(db.Data, QStringLiteral("2020-01-02"));
    }
}

TEST(DatabaseDescriptor, AGivenIniThatExistsWinsAndIsNeverPacked)
{
    TestEnvironment env;
    const QString folder = MakeFolder(env, QStringLiteral("plytki"));
    WriteFile(folder + "baza.ini", Ini("general", "2019-01-01"));
    WriteFile(folder + "plytki_x.ini", Ini("Producer X", "2021-05-06", true));
    // The named ini beats baza.ini in the same folder; it gives kNamedIni, and its [PAKER] section
    // leaves Packed false and Version empty.
    const TABazaDanych db(folder, folder + "plytki_x.ini");
    EXPECT_EQ(db.Kind, TABazaDanych::kNamedIni);
    EXPECT_EQ(db.IniPath, folder + "plytki_x.ini");
    EXPECT_EQ(db.Baza, QStringLiteral("Producer X"));
    EXPECT_EQ(db.Data, QStringLiteral("2021-05-06"));
    EXPECT_FALSE(db.Packed);
    EXPECT_EQ(db.Version, TFileVersion());
}

TEST(DatabaseDescriptor, AGivenIniThatIsMissingFallsBackToTheFoldersOwn)
{
    TestEnvironment env;
    const QString folder = MakeFolder(env, QStringLiteral("db"));
    WriteFile(folder + "baza.ini", Ini("general", "2019-01-01", true));
    WriteFile(folder + "cennik.mdb", "");
    WriteFile(folder + "kolory.mdb", "");
    // A named ini that does not exist falls back to the folder's own baza.ini, which with [PAKER]
    // and the two .mdb files gives Packed and version 4.5.0.0.
    const TABazaDanych db(folder, folder + "missing.ini");
    EXPECT_EQ(db.Kind, TABazaDanych::kGeneral);
    EXPECT_EQ(db.IniPath, folder + "baza.ini");
    EXPECT_TRUE(db.Packed);
    EXPECT_EQ(db.Version, TFileVersion(4, 5, 0, 0));
}

TEST(DatabaseDescriptor, PackedNeedsAPakerSectionWithEntriesAndOnlyGeneralDatabasesHaveAVersion)
{
    TestEnvironment env;
    const QString appliances = MakeFolder(env, QStringLiteral("agd"));
    WriteFile(appliances + "agd.ini", Ini("AGD", "2020-02-02", true));
    WriteFile(appliances + "cennik.mdb", "");
    WriteFile(appliances + "kolory.mdb", "");
    // An appliance database is packed too, but Version stays empty, since only general databases
    // get one.
    const TABazaDanych packed(appliances, QString());
    EXPECT_TRUE(packed.Packed);
    EXPECT_EQ(packed.Version, TFileVersion());

    const QString empty = MakeFolder(env, QStringLiteral("ferrin"));
    // A [PAKER] section with no entries leaves Packed false, and without [info] Baza and Data stay
    // empty.
    WriteFile(empty + "ferrin.ini", "[PAKER]\r\n");
    const TABazaDanych plain(empty, QString());
    EXPECT_EQ(plain.Kind, TABazaDanych::kInteriors);
    EXPECT_FALSE(plain.Packed);
    EXPECT_TRUE(plain.Baza.isEmpty());
    EXPECT_TRUE(plain.Data.isEmpty());
}

TEST(DatabaseDescriptor, NoIniFileLeavesEverythingEmpty)
{
    TestEnvironment env;
    const QString folder = MakeFolder(env, QStringLiteral("db"));
    // Only the known file names count, so something.ini gives kNoIni and empty fields.
    WriteFile(folder + "something.ini", Ini("x", "y"));
    const TABazaDanych db(folder, QString());
    EXPECT_EQ(db.Kind, TABazaDanych::kNoIni);
    EXPECT_TRUE(db.IniPath.isEmpty());
    EXPECT_TRUE(db.Baza.isEmpty());
    EXPECT_FALSE(db.Packed);
}

TEST(RemoteDatabaseDescriptor, ListsEveryFileBelowItsFolder)
{
    TestEnvironment env;
    const QString folder = MakeFolder(env, QStringLiteral("AGD"));
    WriteFile(folder + "agd.ini", Ini("AGD", "2020-02-02", true));
    WriteFile(folder + "FOTO/AGD.BAZ", "x");
    WriteFile(folder + "FOTO/deep/er/a.jpg", "x");
    // The listing includes files in nested folders and the ini itself; it starts disabled with no
    // update files.
    const TRBazaDanych db(folder, QString());
    EXPECT_FALSE(db.Enabled);
    EXPECT_TRUE(db.UpdateFiles.empty());
    QStringList paths;
    for (const TMySearchRec &file : db.LocalFiles)
        paths.append(file.GetFullPath());
    // Sorted because the listing order is not what is being tested.
    paths.sort();
    EXPECT_EQ(paths, (QStringList {folder + "FOTO/AGD.BAZ", folder + "FOTO/deep/er/a.jpg", folder + "agd.ini"}));
}

TMySearchRec Remote(const QString &dir, const QString &name, int32_t time)
{
    TMySearchRec remote;
    remote.Dir = dir;
    remote.Name = name;
    remote.Time = time;
    return remote;
}

TEST(RemoteDatabaseDescriptor, AFileIsNewerWhenItsLocalTwinIsOlderByMoreThanTheTolerance)
{
    TestEnvironment env;
    const QString folder = MakeFolder(env, QStringLiteral("AGD"));
    WriteFile(folder + "one/a.jpg", "x");
    WriteFile(folder + "two/a.jpg", "x");
    TRBazaDanych db(folder, QString());
    ASSERT_EQ(db.LocalFiles.size(), 2u);
    // The date sits in the upper 16 bits of the packed time, with zero time of day in the low
    // bits.
    const int32_t date = (40 << 9 | 6 << 5 | 15) << 16;  // 2020-06-15
    for (TMySearchRec &file : db.LocalFiles)
        file.Time = file.Dir.endsWith(QStringLiteral("one/")) ? date | 0x5740 : date;
    const QString one = folder + "ONE";
    // Exactly 43200 newer is within the tolerance; the folder matches despite case and a missing
    // slash, and the name despite case.
    EXPECT_FALSE(db.NeedsUpdate(Remote(one, "A.JPG", (date | 0x5740) + 43200), 43200));
    // One unit more than the tolerance makes it newer.
    EXPECT_TRUE(db.NeedsUpdate(Remote(one + "/", "a.jpg", (date | 0x5740) + 43201), 43200));
    // 43200 added to a time of 0x5740 or later carries into the next day.
    EXPECT_FALSE(db.NeedsUpdate(Remote(one, "a.jpg", date + 0x10000), 43200));
    // Only the file of the remote record's own folder decides.
    EXPECT_TRUE(db.NeedsUpdate(Remote(folder + "two", "a.jpg", date + 43201), 43200));
    // No local twin in three/, so even time 0 is newer.
    EXPECT_TRUE(db.NeedsUpdate(Remote(folder + "three", "a.jpg", 0), 43200));
}

TEST(RemoteDatabaseDescriptor, EveryFileIsNewerForAnEmptyFolderAndExtremeTimesDoNotOverflow)
{
    TestEnvironment env;
    const QString folder = MakeFolder(env, QStringLiteral("AGD"));
    TRBazaDanych db(folder, QString());
    // An empty folder makes every file newer, even one with the lowest time.
    EXPECT_TRUE(db.NeedsUpdate(Remote(folder, "a.jpg", std::numeric_limits<int32_t>::min()), 43200));
    db.LocalFiles.push_back(Remote(folder, "a.jpg", std::numeric_limits<int32_t>::max()));
    // Adding 43200 to the highest time would leave the int32_t range, yet the equal times must
    // give false.
    EXPECT_FALSE(db.NeedsUpdate(Remote(folder, "a.jpg", std::numeric_limits<int32_t>::max()), 43200));
    db.LocalFiles.back().Time = std::numeric_limits<int32_t>::min();
    // 0 minus the lowest time is 2^31, beyond int32_t, yet the remote file must come out as newer.
    EXPECT_TRUE(db.NeedsUpdate(Remote(folder, "a.jpg", 0), 43200));
}

// The first-generation tile product describes its price databases when it is built.
TEST(TileProductDatabases, IniFilesOfPlytkiAndItsDirectSubFolders)
{
    TestEnvironment env;
    const QString folder = MakeFolder(env, QStringLiteral("product"));
    // The product's module file with its version is written before MakeProduct builds the product.
    prodtest::WriteModule(folder, QStringLiteral("ZorvLumio.exe"), QStringLiteral("5.0.0.0"));
    WriteFile(folder + "plytki/a.ini", Ini("A", "2020-01-01"));
    // Read although it has no [info] section; it is listed with an empty Baza.
    WriteFile(folder + "plytki/x/b.ini", "[other]\r\nBAZA=none\r\n");
    // Two levels down is not read: only plytki and its direct subfolders are searched.
    WriteFile(folder + "plytki/x/y/c.ini", Ini("C", "2020-01-01"));
    const auto product = MakeProduct<TZorvLumio>(folder);
    ASSERT_EQ(product->LocalDatabases.size(), 2u);
    EXPECT_EQ(product->LocalDatabases[0].IniPath, folder + "plytki/a.ini");
    EXPECT_EQ(product->LocalDatabases[0].Folder, folder + "plytki/");
    EXPECT_EQ(product->LocalDatabases[0].Kind, TABazaDanych::kNamedIni);
    EXPECT_EQ(product->LocalDatabases[0].Baza, QStringLiteral("A"));
    EXPECT_EQ(product->LocalDatabases[1].IniPath, folder + "plytki/x/b.ini");
    EXPECT_TRUE(product->LocalDatabases[1].Baza.isEmpty());
    // Each reading appends.
    EXPECT_EQ(product->ReadDatabases(), 4);
}

TEST(TileProductDatabases, NoPlytkiFolderLeavesTheListAsItWas)
{
    TestEnvironment env;
    const QString folder = MakeFolder(env, QStringLiteral("product"));
    TZorvLumio product(folder);
    // Without plytki the list stays as it was, and the call returns its size: 0 here, then 1 after
    // one entry is added by hand.
    EXPECT_EQ(product.ReadDatabases(), 0);
    product.LocalDatabases.emplace_back(folder, QString());
    EXPECT_EQ(product.ReadDatabases(), 1);
}

} // namespace
