/*
 * Tests GetDBPaths, which reads folder paths kept as numbered string values ("0", "1", …) under
 * DBPATHS registry subkeys. It appends the new ones to the caller's list and returns how many it
 * appended. Each test fixes one rule: the order of machine and user keys, skipping duplicates
 * without regard to letter case, the miss count that ends a key, how the kind picks subkeys, and
 * the exception for a non-string value.
 */
#include "tiledb/db_paths.h"
#include "platform/registry.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

using testsupport::TestEnvironment;

namespace {

const QString kTiles = QStringLiteral("Software\\VELDMARK\\DBPATHS\\tiles");

// Opens the key, creating it when absent, and writes one string value; a failed ASSERT_TRUE here
// returns only from this helper, not from the calling test.
void Set(HKEY_ROOT root, const QString &key, const QString &name, const QString &value)
{
    TRegistry registry(root);
    ASSERT_TRUE(registry.OpenKey(key, true));
    registry.WriteString(name, value);
}

TEST(DbPaths, NoRegisteredFolderAppendsNothing)
{
    TestEnvironment env;
    QStringList folders {QStringLiteral("kept")};
    // The list is appended to, not cleared: with nothing registered the result is 0 and "kept"
    // stays.
    EXPECT_EQ(GetDBPaths(folders, kDbPathsTiles), 0);
    EXPECT_EQ(folders, QStringList {QStringLiteral("kept")});
}

// Empty, repeated and missing values are misses; the sixth miss ends the key.
TEST(DbPaths, MissesAreCountedOverTheWholeKey)
{
    TestEnvironment env;
    Set(HKEY_LOCAL_MACHINE, kTiles, QStringLiteral("0"), QString());
    Set(HKEY_LOCAL_MACHINE, kTiles, QStringLiteral("1"), QStringLiteral("C:\\A"));
    Set(HKEY_LOCAL_MACHINE, kTiles, QStringLiteral("2"), QStringLiteral("c:\\a"));
    Set(HKEY_LOCAL_MACHINE, kTiles, QStringLiteral("3"), QStringLiteral("C:\\B"));
    Set(HKEY_LOCAL_MACHINE, kTiles, QStringLiteral("7"), QStringLiteral("C:\\C"));
    // Trace: 0 is empty (miss 1), 1 adds C:\A, 2 repeats it in other case (miss 2), 3 adds C:\B, 4
    // to 6 are absent (misses 3 to 5), 7 adds C:\C, 8 is absent (miss 6) and ends the key, so 9 is
    // not read.
    Set(HKEY_LOCAL_MACHINE, kTiles, QStringLiteral("9"), QStringLiteral("C:\\D"));
    QStringList folders;
    EXPECT_EQ(GetDBPaths(folders, kDbPathsTiles), 3);
    EXPECT_EQ(folders, (QStringList {QStringLiteral("C:\\A"), QStringLiteral("C:\\B"), QStringLiteral("C:\\C")}));
}

TEST(DbPaths, MachineBeforeUserAndEachFolderOnce)
{
    TestEnvironment env;
    const QString manager = QStringLiteral("Software\\VELDMARK\\MANAGER\\DBPATHS\\tiles");
    const QString kitchen = QStringLiteral("Software\\VELDMARK\\ZORVVANTOR\\DBPATHS\\tiles");
    Set(HKEY_CURRENT_USER, kTiles, QStringLiteral("0"), QStringLiteral("D:\\User"));
    Set(HKEY_CURRENT_USER, kTiles, QStringLiteral("1"), QStringLiteral("d:\\shared"));
    Set(HKEY_LOCAL_MACHINE, kitchen, QStringLiteral("0"), QStringLiteral("D:\\Kitchen"));
    Set(HKEY_LOCAL_MACHINE, manager, QStringLiteral("0"), QStringLiteral("D:\\Shared"));
    Set(HKEY_LOCAL_MACHINE, manager, QStringLiteral("1"), QStringLiteral("D:\\Manager"));
    // Trace: the manager subkey is read first, adding D:\Shared and skipping D:\Manager as a copy
    // of the preset D:\MANAGER; the kitchen subkey adds D:\Kitchen; the user key comes last,
    // adding D:\User and skipping d:\shared.
    QStringList folders {QStringLiteral("D:\\MANAGER")};
    EXPECT_EQ(GetDBPaths(folders, kDbPathsTiles), 3);
    EXPECT_EQ(folders, (QStringList {QStringLiteral("D:\\MANAGER"), QStringLiteral("D:\\Shared"),
                                     QStringLiteral("D:\\Kitchen"), QStringLiteral("D:\\User")}));
}

TEST(DbPaths, KindPicksItsSubkeyAndAnyOtherKindReadsAllSix)
{
    TestEnvironment env;
    Set(HKEY_CURRENT_USER, QStringLiteral("Software\\VELDMARK\\DBPATHS\\textures"), QStringLiteral("0"),
        QStringLiteral("T"));
    Set(HKEY_CURRENT_USER, QStringLiteral("Software\\VELDMARK\\DBPATHS\\cabinets"), QStringLiteral("0"),
        QStringLiteral("K"));
    QStringList tiles;
    EXPECT_EQ(GetDBPaths(tiles, kDbPathsTiles), 0);
    QStringList textures;
    EXPECT_EQ(GetDBPaths(textures, 6), 1);
    EXPECT_EQ(textures, QStringList {QStringLiteral("T")});
    QStringList all;
    // Kind 0 reads the subkeys of every kind, and K before T shows cabinets is read ahead of
    // textures.
    EXPECT_EQ(GetDBPaths(all, 0), 2);
    EXPECT_EQ(all, (QStringList {QStringLiteral("K"), QStringLiteral("T")}));
}

TEST(DbPaths, ANumberedValueThatIsNoStringThrows)
{
    TestEnvironment env;
    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(kTiles, true));
    // An integer under "0" makes the read throw rather than count as a miss.
    registry.WriteInteger(QStringLiteral("0"), 5);
    QStringList folders;
    EXPECT_THROW(GetDBPaths(folders, kDbPathsTiles), ERegistryException);
}

} // namespace
