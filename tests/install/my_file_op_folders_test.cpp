/*
 * Tests MyFileOp's folder work: listing files and subfolders, copying or moving a folder tree
 * (each rule checked both ways through a parametrised fixture), placing the files left out by a
 * mask later, clearing half-written copies of a dead run, and tidying an installed tile database
 * folder. Each test builds its tree with the fixture's Write and checks it with Tree, Read and
 * Exists, all relative to the fixture's folder. Failures are judged by the return value and by the
 * operation's LogLines, and stopping is driven from the fixture's onPump_ hook.
 */
#include "tests/install/file_op_fixture.h"
#include "tests/support/confined_changes.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace installtest {
namespace {

using MyFileOpFoldersTest = FileOpFixture;

// Sorts a copy, since the listings' order is not part of what is checked.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// d holds two ini files in differing case, a folder named like an ini file, a text file and a link
// to another folder.
TEST_F(MyFileOpFoldersTest, ListingsTellFilesFromFoldersAndLinksFromFolders)
{
    Write(QStringLiteral("d/a.ini"), "a");
    Write(QStringLiteral("d/b.INI"), "b");
    Write(QStringLiteral("d/c.txt"), "c");
    Write(QStringLiteral("d/sub.ini/x"), "x");
    Write(QStringLiteral("elsewhere/y"), "y");
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("elsewhere")), Path(QStringLiteral("d/linked"))));
    const QString d = Path(QStringLiteral("d"));
    // The mask matches without regard to case, so b.INI is listed, and the folder sub.ini is not a
    // file.
    EXPECT_EQ(Sorted(op_.ListFiles(d, QStringLiteral("*.ini"))), (QStringList {d + QStringLiteral("/a.ini"), d + QStringLiteral("/b.INI")}));
    // Only the real subfolder is listed; the link to a folder is left out even though the path is
    // given with a trailing slash.
    EXPECT_EQ(Sorted(op_.ListSubfolders(d + QStringLiteral("/"))), (QStringList {d + QStringLiteral("/sub.ini")}));
    // Which file comes first is not fixed, only that it is one the listing returns; no match or a
    // missing folder gives an empty string.
    EXPECT_TRUE(op_.ListFiles(d, QStringLiteral("*.ini")).contains(op_.FirstMatchingFile(d, QStringLiteral("*.ini"))));
    EXPECT_EQ(op_.FirstMatchingFile(d, QStringLiteral("*.pdf")), QString());
    EXPECT_EQ(op_.FirstMatchingFile(Path(QStringLiteral("missing")), QStringLiteral("*.*")), QString());
}

// The folder move keeps every rule of the folder copy; its files leave
// their source.
class FolderPlacementTest : public FileOpFixture, public ::testing::WithParamInterface<bool> {
protected:
    // The test parameter: true runs each test with MoveFolder and MoveMatchingFiles, false with
    // the copy calls.
    bool Moving() const { return GetParam(); }
    bool PlaceFolder(const QString &source, const QString &target, const QString &leaveOut = QString())
    {
        return Moving() ? op_.MoveFolder(source, target, leaveOut) : op_.CopyFolder(source, target, leaveOut);
    }
    bool PlaceMatchingFiles(const QString &source, const QString &target, const QString &pattern)
    {
        return Moving() ? op_.MoveMatchingFiles(source, target, pattern) : op_.CopyMatchingFiles(source, target, pattern);
    }
};

// Names the two instances Move and Copy in test output.
INSTANTIATE_TEST_SUITE_P(CopyAndMove, FolderPlacementTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Move" : "Copy"; });

TEST_P(FolderPlacementTest, TheTreeGoesInButNoLinks)
{
    Write(QStringLiteral("src/a.txt"), "a");
    Write(QStringLiteral("src/sub/deep/b.txt"), "b");
    Write(QStringLiteral("outside/secret"), "s");
    // A move fails on a link instead (folder_move_attack_test).
    if (!Moving()) {
        ASSERT_TRUE(QFile::link(Path(QStringLiteral("outside")), Path(QStringLiteral("src/dirlink"))));
        ASSERT_TRUE(QFile::link(Path(QStringLiteral("outside/secret")), Path(QStringLiteral("src/filelink"))));
    }
    // The target already holds an older a.txt, which is replaced, and other.txt, which is kept.
    Write(QStringLiteral("dst/a.txt"), "old");
    Write(QStringLiteral("dst/other.txt"), "other");
    EXPECT_TRUE(PlaceFolder(Path(QStringLiteral("src")), Path(QStringLiteral("dst"))));
    EXPECT_EQ(Tree(QStringLiteral("dst")), (QStringList {QStringLiteral("a.txt"), QStringLiteral("other.txt"), QStringLiteral("sub/"),
                                                        QStringLiteral("sub/deep/"), QStringLiteral("sub/deep/b.txt")}));
    EXPECT_EQ(Read(QStringLiteral("dst/a.txt")), "a");
    EXPECT_EQ(Read(QStringLiteral("dst/sub/deep/b.txt")), "b");
    // A copy skips the source's links and leaves its whole tree in place; a move takes the files
    // and leaves only the folders behind.
    const QStringList links = Moving() ? QStringList {} : QStringList {QStringLiteral("dirlink/"), QStringLiteral("filelink")};
    const QStringList folders {QStringLiteral("sub/"), QStringLiteral("sub/deep/")};
    const QStringList kept = Moving() ? links + folders
                                      : QStringList {QStringLiteral("a.txt")} + links + folders
                                            + QStringList {QStringLiteral("sub/deep/b.txt")};
    EXPECT_EQ(Tree(QStringLiteral("src")), kept);

    if (Moving()) {
        // For a move the link is added only now, after the successful placement, so the refusal
        // below has a link source to refuse.
        ASSERT_TRUE(QFile::link(Path(QStringLiteral("outside")), Path(QStringLiteral("src/dirlink"))));
    }
    // A missing source and a source that is itself a link both fail without making the target.
    EXPECT_FALSE(PlaceFolder(Path(QStringLiteral("missing")), Path(QStringLiteral("dst2"))));
    EXPECT_FALSE(PlaceFolder(Path(QStringLiteral("src/dirlink")), Path(QStringLiteral("dst2"))));
    EXPECT_FALSE(Exists(QStringLiteral("dst2")));
}

// A subfolder of the target that is a link (to a folder elsewhere, or to
// nothing) ends the copy with a log line; nothing is written through it.
// The roots make every folder below them count, the target's own too.
TEST_P(FolderPlacementTest, ALinkedSubfolderOfTheTargetIsRefused)
{
    // The package's sub/b.dwx would land on elsewhere/sub/b.dwx if the copy followed the link.
    Write(QStringLiteral("src/kuchnie.ini"), "ini");
    Write(QStringLiteral("src/sub/b.dwx"), "new");
    Write(QStringLiteral("elsewhere/sub/b.dwx"), "outside");
    const struct {
        const char *what;
        QString target;
        QString link;
        QStringList roots;
    } cases[] = {
        {"a linked subfolder", Path(QStringLiteral("dst")), Path(QStringLiteral("dst/sub")), {}},
        {"a linked target below a root", Path(QStringLiteral("product/Meble/Kuchnie")), Path(QStringLiteral("product/Meble")),
         {Path(QStringLiteral("product"))}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Makes the link's parent folder, which the second case needs.
        QDir().mkpath(QFileInfo(c.link).path());
        ASSERT_TRUE(QFile::link(Path(QStringLiteral("elsewhere/sub")), c.link));
        // Roots from the previous round are replaced, so an empty list clears them for the first
        // case.
        op_.SetRoots(c.roots);
        EXPECT_FALSE(PlaceFolder(Path(QStringLiteral("src")), c.target));
        EXPECT_EQ(Tree(QStringLiteral("elsewhere")), (QStringList {QStringLiteral("sub/"), QStringLiteral("sub/b.dwx")}));
        EXPECT_EQ(Read(QStringLiteral("elsewhere/sub/b.dwx")), "outside");
        ASSERT_FALSE(op_.LogLines().isEmpty());
        EXPECT_FALSE(op_.LogLines().filter(QStringLiteral("symbolic link")).isEmpty()) << op_.LogLines().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_P(FolderPlacementTest, AStopEndsWithFalseAndNoPartialFile)
{
    // A 1 MiB file is large enough that the copy turns the pump while writing it.
    Write(QStringLiteral("src/big.bin"), QByteArray(1 << 20, 'b'));
    Write(QStringLiteral("src/sub/small.txt"), "s");
    // The stop is asked at the first pump turn.
    onPump_ = [this](int) { op_.StopCopies(); };
    EXPECT_FALSE(PlaceFolder(Path(QStringLiteral("src")), Path(QStringLiteral("dst"))));
    // The small file may have gone first, in directory order; a move takes
    // the large one whole or not at all.
    for (const QString &name : Tree(QStringLiteral("dst"))) {
        // Allowed: the sub folder and its small file; a move may also have put big.bin in place
        // whole, by rename.
        EXPECT_TRUE(name == QStringLiteral("sub/") || name == QStringLiteral("sub/small.txt")
                    || (Moving() && name == QStringLiteral("big.bin")))
            << name.toStdString();
    }
    if (Exists(QStringLiteral("dst/big.bin"))) {
        // Whenever big.bin is present it must hold all of its bytes, never a cut-off part.
        EXPECT_EQ(Read(QStringLiteral("dst/big.bin")), QByteArray(1 << 20, 'b'));
    }
}

// A file that cannot go in fails the copy: a folder stands at its name.
TEST_P(FolderPlacementTest, AFileThatCannotGoInFailsIt)
{
    Write(QStringLiteral("src/a.txt"), "a");
    Write(QStringLiteral("src/b.txt"), "b");
    // A folder stands where b.txt would go, so b.txt cannot be placed.
    Write(QStringLiteral("dst/b.txt/inside"), "x");
    EXPECT_FALSE(PlaceFolder(Path(QStringLiteral("src")), Path(QStringLiteral("dst"))));
    // The blocking folder and its content are left untouched, and the log names the file that
    // failed.
    EXPECT_EQ(Read(QStringLiteral("dst/b.txt/inside")), "x");
    EXPECT_FALSE(op_.LogLines().filter(QStringLiteral("b.txt")).isEmpty());
}

// The top folder's files matching the mask stay out of the folder copy, to
// go in on their own later; a subfolder is copied whole whatever its name.
TEST_P(FolderPlacementTest, MatchingTopFilesLeftOutForLater)
{
    // Each file holds its own relative name as content, so a Read shows which source file arrived.
    for (const char *name : {"a.ini", "b.txt", "c.INI", "sub/d.ini", "e.ini/f.txt"})
        Write(QStringLiteral("src/") + QLatin1String(name), name);
    const QString src = Path(QStringLiteral("src"));
    const QString dst = Path(QStringLiteral("dst"));
    EXPECT_TRUE(PlaceFolder(src, dst, QStringLiteral("*.ini")));
    EXPECT_EQ(Tree(QStringLiteral("dst")), (QStringList {QStringLiteral("b.txt"), QStringLiteral("e.ini/"), QStringLiteral("e.ini/f.txt"),
                                                        QStringLiteral("sub/"), QStringLiteral("sub/d.ini")}));
    // The later call brings the left-out top files, still matching the mask without regard to
    // case.
    EXPECT_TRUE(PlaceMatchingFiles(src, dst, QStringLiteral("*.ini")));
    EXPECT_EQ(Tree(QStringLiteral("dst")), (QStringList {QStringLiteral("a.ini"), QStringLiteral("b.txt"), QStringLiteral("c.INI"),
                                                        QStringLiteral("e.ini/"), QStringLiteral("e.ini/f.txt"), QStringLiteral("sub/"),
                                                        QStringLiteral("sub/d.ini")}));
    EXPECT_EQ(Read(QStringLiteral("dst/a.ini")), "a.ini");
    EXPECT_EQ(Read(QStringLiteral("dst/c.INI")), "c.INI");
    EXPECT_EQ(Read(QStringLiteral("dst/sub/d.ini")), "sub/d.ini");
}

// A dead run's half-written copy of a file goes once the file is in whole;
// hidden files that are not our copies of the package's files stay.
TEST_P(FolderPlacementTest, CutCopiesOfThePlacedFilesGo)
{
    // The temporary name is the file's name with a dot before it and more after it, and
    // CutCopyTarget gives the name back; a name holding %2 comes through unchanged.
    const QString named = MyFileOp::TemporaryCopyName(QStringLiteral("x %2.dwx"));
    EXPECT_TRUE(named.startsWith(QStringLiteral(".x %2.dwx.")));
    EXPECT_EQ(MyFileOp::CutCopyTarget(named), QStringLiteral("x %2.dwx"));
    for (const char *name : {"a.dwx", "sub/b.dwx", "a.ini"})
        Write(QStringLiteral("src/") + QLatin1String(name), name);
    // Only cut copies of files this run places go: a dot, the name, a dot, eight lowercase hex
    // digits and ".part". Upper-case hex, no hex, no ".part", or a file the package does not hold
    // (c.dwx) leave the file alone.
    for (const char *name : {".a.dwx.0123abcd.part", "sub/.b.dwx.89abcdef.part", ".a.ini.00000000.part",
                             ".c.dwx.0123abcd.part", ".a.dwx.part", ".a.dwx.0123ABCD.part", ".a.dwx.0123abcd"})
        Write(QStringLiteral("dst/") + QLatin1String(name), "cut");
    const QStringList foreign {QStringLiteral(".a.dwx.0123ABCD.part"), QStringLiteral(".a.dwx.0123abcd"),
                               QStringLiteral(".a.dwx.part"), QStringLiteral(".c.dwx.0123abcd.part")};
    const auto foreignAnd = [&foreign](QStringList names) {
        names += foreign;
        names.sort();
        return names;
    };
    EXPECT_TRUE(PlaceFolder(Path(QStringLiteral("src")), Path(QStringLiteral("dst")), QStringLiteral("*.ini")));
    // After the folder copy, the cut copy of a.ini is still there, because a.ini was left out by
    // the mask.
    EXPECT_EQ(Tree(QStringLiteral("dst")), foreignAnd({QStringLiteral(".a.ini.00000000.part"), QStringLiteral("a.dwx"),
                                                       QStringLiteral("sub/"), QStringLiteral("sub/b.dwx")}));
    EXPECT_TRUE(PlaceMatchingFiles(Path(QStringLiteral("src")), Path(QStringLiteral("dst")), QStringLiteral("*.ini")));
    // Once the matching copy has put a.ini in place, its cut copy is gone too.
    EXPECT_EQ(Tree(QStringLiteral("dst")), foreignAnd({QStringLiteral("a.dwx"), QStringLiteral("a.ini"), QStringLiteral("sub/"),
                                                       QStringLiteral("sub/b.dwx")}));
}

// The later copy makes no folder, and a file it cannot put in place fails it
// as it fails the folder copy.
TEST_P(FolderPlacementTest, MatchingFilesFailures)
{
    Write(QStringLiteral("src/a.ini"), "a");
    Write(QStringLiteral("src/b.ini"), "b");
    Write(QStringLiteral("dst/b.ini/inside"), "x");
    const QString src = Path(QStringLiteral("src"));
    // A target folder that does not exist fails the call, and the later copy does not make it.
    EXPECT_FALSE(PlaceMatchingFiles(src, Path(QStringLiteral("gone")), QStringLiteral("*.ini")));
    EXPECT_FALSE(Exists(QStringLiteral("gone")));
    EXPECT_FALSE(PlaceMatchingFiles(Path(QStringLiteral("missing")), Path(QStringLiteral("dst")), QStringLiteral("*.ini")));
    // a.ini may go in, but b.ini meets a folder at its name, so the call fails and logs b.ini.
    EXPECT_FALSE(PlaceMatchingFiles(src, Path(QStringLiteral("dst")), QStringLiteral("*.ini")));
    EXPECT_EQ(Read(QStringLiteral("dst/b.ini/inside")), "x");
    EXPECT_FALSE(op_.LogLines().filter(QStringLiteral("b.ini")).isEmpty());
}

// Reports a failing stat as a test failure and then returns a zeroed stat.
struct stat StatusOf(const QString &path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status;
}

// A moved file keeps its bytes and date and gets the mode a copy gets
// (writable, nothing to run), whatever mode it had; a read-only target is
// replaced as a copy replaces it.
TEST_F(MyFileOpFoldersTest, AMovedFileGetsTheModeOfACopy)
{
    // Each file holds its own path as content; run.sh gets mode 0755 and a known date, and
    // locked.txt mode 0400.
    for (const char *name : {"src/run.sh", "src/sub/locked.txt", "copied/plain.txt"})
        Write(QString::fromLatin1(name), name);
    ASSERT_TRUE(testsupport::SetMode(Path(QStringLiteral("src/run.sh")), 0755));
    ASSERT_TRUE(testsupport::SetMode(Path(QStringLiteral("src/sub/locked.txt")), 0400));
    const QDateTime date(QDate(2001, 2, 3), QTime(4, 5, 6));
    QFile dated(Path(QStringLiteral("src/run.sh")));
    ASSERT_TRUE(dated.open(QIODevice::ReadOnly) && dated.setFileTime(date, QFileDevice::FileModificationTime));
    dated.close();
    // A read-only dst/run.sh (mode 0444) must be replaced by the move just as a copy replaces it.
    Write(QStringLiteral("dst/run.sh"), "old");
    ASSERT_TRUE(testsupport::SetMode(Path(QStringLiteral("dst/run.sh")), 0444));
    // copied/plain.txt is placed by CopyFolder to give the mode a copy gets, the reference for the
    // moved files.
    ASSERT_TRUE(op_.CopyFolder(Path(QStringLiteral("copied")), Path(QStringLiteral("dst"))));

    ASSERT_TRUE(op_.MoveFolder(Path(QStringLiteral("src")), Path(QStringLiteral("dst"))));
    // The moved files left their source; only the emptied folder sub stays.
    EXPECT_EQ(Tree(QStringLiteral("src")), QStringList {QStringLiteral("sub/")});
    EXPECT_EQ(Read(QStringLiteral("dst/run.sh")), "src/run.sh");
    EXPECT_EQ(Read(QStringLiteral("dst/sub/locked.txt")), "src/sub/locked.txt");
    const mode_t copyMode = StatusOf(Path(QStringLiteral("dst/plain.txt"))).st_mode;
    EXPECT_EQ(StatusOf(Path(QStringLiteral("dst/run.sh"))).st_mode, copyMode);
    EXPECT_EQ(StatusOf(Path(QStringLiteral("dst/sub/locked.txt"))).st_mode, copyMode);
    // The move keeps the modification time set above.
    EXPECT_EQ(QFileInfo(Path(QStringLiteral("dst/run.sh"))).lastModified(), date);
}

// Where the source lies on another file system than the target, its files
// are copied as the folder copy copies them.
TEST_F(MyFileOpFoldersTest, AMoveFromAnotherFileSystemCopies)
{
    // /dev/shm is usually a separate in-memory file system; the test is skipped if the folder
    // cannot be made there or lies on the same device as the target.
    QTemporaryDir other(QStringLiteral("/dev/shm/quillon-move-XXXXXX"));
    Write(QStringLiteral("dst/keep.txt"), "keep");
    if (!other.isValid() || StatusOf(other.path()).st_dev == StatusOf(Path(QStringLiteral("dst"))).st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QString source = other.path() + QStringLiteral("/src");
    ASSERT_TRUE(QDir().mkpath(source + QStringLiteral("/sub")));
    for (const char *name : {"/a.txt", "/sub/b.txt"}) {
        QFile file(source + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(name) > 0);
    }
    // The move still succeeds and merges into dst, keeping keep.txt beside the placed files.
    ASSERT_TRUE(op_.MoveFolder(source, Path(QStringLiteral("dst"))));
    EXPECT_EQ(Tree(QStringLiteral("dst")), (QStringList {QStringLiteral("a.txt"), QStringLiteral("keep.txt"), QStringLiteral("sub/"),
                                                        QStringLiteral("sub/b.txt")}));
    EXPECT_EQ(Read(QStringLiteral("dst/sub/b.txt")), "/sub/b.txt");
}

// Only the way to the one file stays.
TEST_F(MyFileOpFoldersTest, RemoveEmptyFoldersKeepsThePathToTheOnlyFile)
{
    Write(QStringLiteral("root/a/b/c/file.txt"), "f");
    for (const char *empty : {"root/a/x", "root/a/b/y/z", "root/e/f/g"})
        QDir().mkpath(Path(QLatin1String(empty)));
    // Empty branches go, the chain down to the one file stays, and the call returns true.
    EXPECT_TRUE(op_.RemoveEmptyFolders(Path(QStringLiteral("root"))));
    EXPECT_EQ(Tree(QStringLiteral("root")), (QStringList {QStringLiteral("a/"), QStringLiteral("a/b/"), QStringLiteral("a/b/c/"),
                                                         QStringLiteral("a/b/c/file.txt")}));
    QDir().mkpath(Path(QStringLiteral("bare/one/two")));
    // With no file anywhere below it the call returns false, and the root folder itself is removed
    // too.
    EXPECT_FALSE(op_.RemoveEmptyFolders(Path(QStringLiteral("bare"))));
    EXPECT_FALSE(Exists(QStringLiteral("bare")));
}

TEST_F(MyFileOpFoldersTest, TidyingGathersLowerCaseJpgPicturesIntoTheFolder)
{
    Write(QStringLiteral("plytki/Db/top.jpg"), "top");
    Write(QStringLiteral("plytki/Db/a/one.jpg"), "one");
    Write(QStringLiteral("plytki/Db/a/b/photojpg"), "suffix");
    Write(QStringLiteral("plytki/Db/a/UPPER.JPG"), "upper");
    Write(QStringLiteral("plytki/Db/c/d/two.jpg"), "two");
    // Files ending in lower-case jpg, even without a dot (photojpg), are moved from every
    // subfolder up to the folder; UPPER.JPG stays, so a keeps its place, and the emptied
    // subfolders go.
    op_.FixTileBaseFolder(Path(QStringLiteral("plytki/Db")));
    EXPECT_EQ(Tree(QStringLiteral("plytki/Db")), (QStringList {QStringLiteral("a/"), QStringLiteral("a/UPPER.JPG"),
                                                              QStringLiteral("one.jpg"), QStringLiteral("photojpg"),
                                                              QStringLiteral("top.jpg"), QStringLiteral("two.jpg")}));
    EXPECT_EQ(Read(QStringLiteral("plytki/Db/top.jpg")), "top");
    EXPECT_EQ(Read(QStringLiteral("plytki/Db/photojpg")), "suffix");
}

// The folder takes its database's name, and only then do its remaining
// subfolders go. Whatever the ini says otherwise, nothing is deleted.
TEST_F(MyFileOpFoldersTest, TidyingRenamesOnlyToAValidNewName)
{
    struct Case {
        const char *what;
        const char *ini; // null: no ini file
        bool blockTarget;
        const char *expectedFolder;
    };
    // A rename happens only for a BAZA value that differs from the folder's name even ignoring
    // case, has no slash, is not "..", and whose rename succeeds; the blocked case has a folder
    // Taken already in the way.
    const Case cases[] = {
        {"no ini", nullptr, false, "Db"},
        {"no BAZA", "[info]\r\nDATA=2019-01-01\r\n", false, "Db"},
        {"its own name", "[info]\r\nBAZA=Db\r\n", false, "Db"},
        {"its own name in other case", "[info]\r\nBAZA=DB\r\n", false, "Db"},
        {"a path", "[info]\r\nBAZA=a/b\r\n", false, "Db"},
        {"a parent", "[info]\r\nBAZA=..\r\n", false, "Db"},
        {"the rename fails", "[info]\r\nBAZA=Taken\r\n", true, "Db"},
        {"a new name", "[info]\r\nBAZA=Nowa baza\r\n", false, "Nowa baza"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from a fresh tree.
        testsupport::Remove(Path(QStringLiteral("plytki")));
        Write(QStringLiteral("plytki/Db/data.fdb"), "db");
        Write(QStringLiteral("plytki/Db/extra/notes.txt"), "n");
        Write(QStringLiteral("plytki/Other/keep.txt"), "k");
        if (c.ini)
            Write(QStringLiteral("plytki/Db/baza.ini"), c.ini);
        if (c.blockTarget)
            Write(QStringLiteral("plytki/Taken/mine.txt"), "m");
        op_.FixTileBaseFolder(Path(QStringLiteral("plytki/Db")));
        const QString folder = QStringLiteral("plytki/") + QLatin1String(c.expectedFolder);
        EXPECT_EQ(Read(folder + QStringLiteral("/data.fdb")), "db");
        EXPECT_EQ(Read(QStringLiteral("plytki/Other/keep.txt")), "k");
        // A case counts as renamed when its expected folder is not Db.
        const bool renamed = QLatin1String(c.expectedFolder) != QLatin1String("Db");
        // After a rename Db is gone and the extra subfolder is removed; without one both stay, and
        // the sibling Other is never touched.
        EXPECT_EQ(Exists(QStringLiteral("plytki/Db")), !renamed);
        EXPECT_EQ(Exists(folder + QStringLiteral("/extra")), !renamed);
        if (c.blockTarget) {
            // The folder that blocked the rename keeps exactly its own file.
            EXPECT_EQ(Tree(QStringLiteral("plytki/Taken")), QStringList {QStringLiteral("mine.txt")});
        }
    }
}

} // namespace
} // namespace installtest
