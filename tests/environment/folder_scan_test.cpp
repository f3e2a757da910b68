/*
 * Checks platform::MatchesMask and the recursive folder search TSkanujKatalog. Its ScanFolder
 * collects every file matching Mask, and its FindFiles looks for one name, which may be a relative
 * path under BaseDir. Results go into Files as TMySearchRec entries of Dir and Name and build up
 * across calls, while OnFileAdded reports each new index. The tests build small trees in a
 * TestEnvironment; where the order depends on the file system, the expectation is derived from
 * platform::FindEntries.
 */
#include "environment/folder_scan.h"
#include "platform/find_files.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using testsupport::TestEnvironment;
using testsupport::WriteFile;

namespace {

// Returns the full paths of all collected entries, in the order the scan added them.
QStringList FullPaths(const TSkanujKatalog &scan)
{
    QStringList paths;
    for (const TMySearchRec &rec : scan.Files)
        paths.append(rec.GetFullPath());
    return paths;
}

// Position of an entry in the file system's own listing order.
qsizetype ListingIndex(const QString &folder, const QString &name)
{
    // Returns -1 when the name is absent, which compares below every real index.
    const auto entries = platform::FindEntries(folder, QStringLiteral("*.*"));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name)
            return i;
    }
    return -1;
}

} // namespace

TEST(MatchesMask, WindowsWildcards)
{
    // Matching ignores case, and * in the extension does not stretch across a second dot. ? stands
    // for exactly one character, and noext.* also matches a name without a dot. The last case has
    // no c to match and must fail.
    const std::tuple<const char *, const char *, bool> cases[] = {
        {"file.txt", "*.*", true},   {"README", "*.*", true},      {"Baza.INI", "*.ini", true},
        {"baza.ini.bak", "*.ini", false}, {"a1.dll", "a?.dll", true}, {"a12.dll", "a?.dll", false},
        {"Makefile", "make*", true}, {"noext", "noext.*", true},   {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false},
    };
    for (const auto &[name, mask, expected] : cases)
        EXPECT_EQ(platform::MatchesMask(QString::fromUtf8(name), QString::fromUtf8(mask)), expected) << name << " " << mask;
}

TEST(TSkanujKatalog, ScanFolderListsFilesBeforeSubFoldersWithStats)
{
    TestEnvironment env;
    const QString root = env.FilePath(QStringLiteral("tree"));
    WriteFile(root + QStringLiteral("/a.ini"), "12345");
    // The hidden file is still found, but nothing under the hidden folder is, and only the visible
    // sub counts in DirCount.
    WriteFile(root + QStringLiteral("/.hidden.ini"), "1");
    WriteFile(root + QStringLiteral("/b.txt"), "x");
    WriteFile(root + QStringLiteral("/sub/c.INI"), "123");
    WriteFile(root + QStringLiteral("/.hiddendir/d.ini"), "1");
    TSkanujKatalog scan;
    scan.Mask = QStringLiteral("*.ini");
    scan.CountStats = true;
    int callbacks = 0;
    // Callback indices must arrive as 0, 1, 2, in step with Files.
    scan.OnFileAdded = [&](size_t index) { EXPECT_EQ(index, size_t(callbacks++)); };
    scan.ScanFolder(root);
    QStringList found = FullPaths(scan);
    ASSERT_EQ(found.size(), 3);
    // Files of a folder come before those of its subfolders, so the entry from sub is last.
    EXPECT_EQ(found.last(), root + QStringLiteral("/sub/c.INI"));
    found.sort();
    EXPECT_EQ(found, QStringList({root + QStringLiteral("/.hidden.ini"), root + QStringLiteral("/a.ini"),
                                  root + QStringLiteral("/sub/c.INI")}));
    EXPECT_EQ(scan.FileCount, 3);
    // TotalSize sums only the matched files: 5 + 1 + 3 bytes.
    EXPECT_EQ(scan.TotalSize, 9);
    EXPECT_EQ(scan.DirCount, 1);
    EXPECT_EQ(callbacks, 3);
    EXPECT_EQ(scan.Files.back().Dir, root + QStringLiteral("/sub/"));
}

TEST(TSkanujKatalog, FindFilesHonoursMaxDepthAndBaseDir)
{
    TestEnvironment env;
    const QString root = env.FilePath(QStringLiteral("tree"));
    WriteFile(root + QStringLiteral("/one/Target.exe"), "x");
    WriteFile(root + QStringLiteral("/one/two/target.exe"), "x");
    TSkanujKatalog scan;
    scan.StopAtFirst = false;
    // MaxDepth 2 reaches one/ but not one/two/, and the name is compared without case.
    scan.MaxDepth = 2;
    EXPECT_EQ(scan.FindFiles(root, QStringLiteral("TARGET.EXE")), 1);
    EXPECT_EQ(scan.Files[0].GetFullPath(), root + QStringLiteral("/one/Target.exe"));

    TSkanujKatalog relative;
    relative.StopAtFirst = false;
    relative.BaseDir = root;
    // With BaseDir set, the name may be a relative path with backslashes, and Dir is stored
    // relative to BaseDir with forward slashes.
    EXPECT_EQ(relative.FindFiles(root, QStringLiteral("one\\two\\target.exe")), 1);
    EXPECT_EQ(relative.Files[0].Dir, QStringLiteral("one/two"));
    EXPECT_EQ(relative.FindFiles(root, QStringLiteral("one")), 1);
    // A folder matches too; at the top level its Dir is empty, and Files still holds the earlier
    // result.
    EXPECT_EQ(relative.Files[1].Dir, QString());
    EXPECT_EQ(relative.Files.size(), 2u);
}

TEST(TSkanujKatalog, StopAtFirstEndsOnlyTheFolderOfTheMatch)
{
    TestEnvironment env;
    const QString root = env.FilePath(QStringLiteral("tree"));
    WriteFile(root + QStringLiteral("/x.dat"), "x");
    WriteFile(root + QStringLiteral("/s1/x.dat"), "x");
    WriteFile(root + QStringLiteral("/s2/x.dat"), "x");
    TSkanujKatalog scan;
    const int found = scan.FindFiles(root, QStringLiteral("x.dat"));
    const qsizetype match = ListingIndex(root, QStringLiteral("x.dat"));
    // StopAtFirst ends the listing of the folder that holds the match. So only subfolders listed
    // before x.dat are searched, and each adds its own match.
    const int foldersBefore = int(ListingIndex(root, QStringLiteral("s1")) < match)
                            + int(ListingIndex(root, QStringLiteral("s2")) < match);
    EXPECT_EQ(found, 1 + foldersBefore);
    EXPECT_EQ(scan.Files.size(), size_t(found));
}

TEST(TSkanujKatalog, LinkedFolderLoopDoesNotHang)
{
    TestEnvironment env;
    const QString root = env.FilePath(QStringLiteral("tree"));
    WriteFile(root + QStringLiteral("/sub/f.txt"), "x");
    // The link points back to the root, so a scan that kept following it would never end.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/sub/loop")));
    TSkanujKatalog scan;
    scan.ScanFolder(root);
    EXPECT_EQ(scan.Files.size(), 1u);
    TSkanujKatalog find;
    find.StopAtFirst = false;
    EXPECT_EQ(find.FindFiles(root, QStringLiteral("f.txt")), 1);
}

TEST(TMySearchRec, FullPath)
{
    TMySearchRec rec;
    rec.Name = QStringLiteral("n.txt");
    // Without Dir the full path is just the name, and a trailing slash on Dir is not doubled.
    EXPECT_EQ(rec.GetFullPath(), QStringLiteral("n.txt"));
    rec.Dir = QStringLiteral("/a/b");
    EXPECT_EQ(rec.GetFullPath(), QStringLiteral("/a/b/n.txt"));
    rec.Dir = QStringLiteral("/a/b/");
    EXPECT_EQ(rec.GetFullPath(), QStringLiteral("/a/b/n.txt"));
}
