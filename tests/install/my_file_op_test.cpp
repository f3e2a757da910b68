/*
 * Tests MyFileOp's renames, deletions, existence checks and copies through the shared
 * FileOpFixture and its op_ object. Success and failure are read from three places: the return
 * value, the journal of completed changes, and the log lines. The fixture's onPump_ hook runs at
 * each progress pump during a copy, and pumps_ counts those pumps. Tests use the hook to inspect
 * the hidden part file, to stop the copy, or to throw. Several tests loop over a table of cases
 * and reuse the same file names, so each pass first clears what the previous one made.
 */
#include "tests/install/file_op_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/descriptor_limit.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/small_disk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace installtest {
namespace {

using MyFileOpTest = FileOpFixture;

// A fixed modification time for source files, so that the date a copy keeps can be compared
// exactly.
const QDateTime kSourceDate(QDate(2019, 4, 5), QTime(10, 20, 30));

// Writes the bytes and then stamps kSourceDate on the file. A failure is only recorded, not fatal,
// and the path is returned so the caller can use it directly.
QString WriteDated(const QString &path, const QByteArray &bytes)
{
    testsupport::WriteFile(path, bytes);
    QFile file(path);
    // The file must be open before setFileTime can be applied. If open fails, the && skips the
    // time change and the expectation fails.
    EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(kSourceDate, QFileDevice::FileModificationTime));
    return path;
}

TEST_F(MyFileOpTest, RenameJournalsAndRefusesAnExistingTarget)
{
    Write(QStringLiteral("a.txt"), "a");
    Write(QStringLiteral("b.txt"), "b");
    // The target already exists, so the rename must fail. Both files keep their contents and
    // exactly one log line names both paths.
    EXPECT_FALSE(op_.Rename(Path(QStringLiteral("a.txt")), Path(QStringLiteral("b.txt")), true));
    EXPECT_EQ(Read(QStringLiteral("a.txt")), "a");
    EXPECT_EQ(Read(QStringLiteral("b.txt")), "b");
    ASSERT_EQ(op_.LogLines().size(), 1);
    EXPECT_TRUE(op_.LogLines()[0].endsWith(QStringLiteral(": Zmiana nazwy z ") + Path(QStringLiteral("a.txt"))
                                           + QStringLiteral(" na ") + Path(QStringLiteral("b.txt"))
                                           + QStringLiteral(" nie powiodło się")));
    // A failed rename adds nothing to the journal.
    EXPECT_TRUE(op_.Journal().empty());

    // A successful rename records one journal entry with both paths and kRenamed, even though the
    // third argument is false here.
    EXPECT_TRUE(op_.Rename(Path(QStringLiteral("a.txt")), Path(QStringLiteral("c.txt")), false));
    EXPECT_EQ(Read(QStringLiteral("c.txt")), "a");
    ASSERT_EQ(op_.Journal().size(), 1u);
    EXPECT_EQ(op_.Journal()[0].from, Path(QStringLiteral("a.txt")));
    EXPECT_EQ(op_.Journal()[0].to, Path(QStringLiteral("c.txt")));
    EXPECT_EQ(op_.Journal()[0].operation, MyFileOp::kRenamed);
}

TEST_F(MyFileOpTest, RenameOfFolderPathsWithTrailingSlashesRenamesTheFolder)
{
    Write(QStringLiteral("old/x.txt"), "x");
    // Trailing slashes on both paths still rename the folder itself, and its contents move with
    // it.
    EXPECT_TRUE(op_.Rename(Path(QStringLiteral("old/")), Path(QStringLiteral("new/")), true));
    EXPECT_EQ(Read(QStringLiteral("new/x.txt")), "x");
    EXPECT_FALSE(Exists(QStringLiteral("old")));
}

TEST_F(MyFileOpTest, DeleteRemovesFilesAndTreesAndKeepsAFolderEndingInSlash)
{
    Write(QStringLiteral("f.txt"), "f");
    Write(QStringLiteral("tree/sub/deep.txt"), "d");
    Write(QStringLiteral("kept/a.txt"), "a");
    Write(QStringLiteral("kept/sub/b.txt"), "b");
    EXPECT_TRUE(op_.Delete(Path(QStringLiteral("f.txt")), true));
    EXPECT_TRUE(op_.Delete(Path(QStringLiteral("tree")), false));
    // With a trailing slash the folder is emptied but kept. The file and the whole tree are
    // removed outright.
    EXPECT_TRUE(op_.Delete(Path(QStringLiteral("kept/")), true));
    EXPECT_FALSE(Exists(QStringLiteral("f.txt")));
    EXPECT_FALSE(Exists(QStringLiteral("tree")));
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("kept"))).isDir());
    EXPECT_TRUE(Tree(QStringLiteral("kept")).isEmpty());
    ASSERT_EQ(op_.Journal().size(), 3u);
    // Emptying a folder is journaled under the folder path with "*.*" appended.
    EXPECT_EQ(op_.Journal()[2].from, Path(QStringLiteral("kept/*.*")));
    EXPECT_EQ(op_.Journal()[2].operation, MyFileOp::kDeleted);

    // Emptying a missing folder fails, and the log names the same "*.*" form.
    EXPECT_FALSE(op_.Delete(Path(QStringLiteral("missing/")), true));
    ASSERT_EQ(op_.LogLines().size(), 1);
    EXPECT_TRUE(op_.LogLines()[0].endsWith(QStringLiteral("Kasowanie ") + Path(QStringLiteral("missing/*.*"))
                                           + QStringLiteral(" nie powiodło się")));
}

// A link is deleted as a link: what it points at stays, also when the link
// lies inside a folder being emptied.
TEST_F(MyFileOpTest, DeleteNeverFollowsLinks)
{
    Write(QStringLiteral("outside/keep.txt"), "keep");
    Write(QStringLiteral("box/own.txt"), "own");
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("outside")), Path(QStringLiteral("box/link"))));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("outside")), Path(QStringLiteral("top-link"))));
    // The top-level link is removed as a link. The box/ call empties box, which also holds a link
    // to outside.
    EXPECT_TRUE(op_.Delete(Path(QStringLiteral("top-link")), true));
    EXPECT_TRUE(op_.Delete(Path(QStringLiteral("box/")), true));
    EXPECT_FALSE(Exists(QStringLiteral("top-link")));
    EXPECT_TRUE(Tree(QStringLiteral("box")).isEmpty());
    EXPECT_EQ(Read(QStringLiteral("outside/keep.txt")), "keep");
    // The contents of a link to a folder are not the folder's.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("outside")), Path(QStringLiteral("link2"))));
    // With a trailing slash the link would be emptied through to outside. The call is refused and
    // outside keeps its file.
    EXPECT_FALSE(op_.Delete(Path(QStringLiteral("link2/")), true));
    EXPECT_EQ(Read(QStringLiteral("outside/keep.txt")), "keep");
}

// Emptying a folder that cannot be listed (here: no descriptor left to read
// it with) is a failure, never a folder emptied; under every limit the
// result says whether the folder's files went.
TEST_F(MyFileOpTest, EmptyingAFolderThatCannotBeListedFails)
{
    bool failedOnce = false;
    // The descriptor limit is raised one at a time, from 1 to 8, until a deletion succeeds. Lower
    // limits leave too few descriptors to list the tree.
    for (int more = 1; more <= 8; ++more) {
        SCOPED_TRACE(more);
        Write(QStringLiteral("box/a.txt"), "a");
        Write(QStringLiteral("box/sub/b.txt"), "b");
        bool emptied = false;
        {
            // The limit is scoped so it is lifted before Tree lists the folder for the check
            // below.
            const testsupport::DescriptorLimit limit(more);
            ASSERT_TRUE(limit.IsSet());
            emptied = op_.Delete(Path(QStringLiteral("box/")), true);
        }
        // The invariant is that true is returned exactly when box ended up empty. No partial
        // emptying may be reported as success.
        EXPECT_EQ(emptied, Tree(QStringLiteral("box")).isEmpty());
        failedOnce = failedOnce || !emptied;
        // The first success ends the loop, because higher limits are expected to succeed too.
        if (emptied)
            break;
    }
    // At least one limit must have made the deletion fail, or the failure path was never
    // exercised.
    EXPECT_TRUE(failedOnce);
}

TEST_F(MyFileOpTest, PathExistsSeesFilesFoldersAndDanglingLinks)
{
    Write(QStringLiteral("d/f.txt"), "f");
    // A link to a path that does not exist.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("nowhere")), Path(QStringLiteral("dangling"))));
    EXPECT_TRUE(op_.PathExists(Path(QStringLiteral("d/f.txt"))));
    EXPECT_TRUE(op_.PathExists(Path(QStringLiteral("d"))));
    EXPECT_TRUE(op_.PathExists(Path(QStringLiteral("d/"))));
    // A dangling link counts as existing, because the link itself is there. The empty path does
    // not.
    EXPECT_TRUE(op_.PathExists(Path(QStringLiteral("dangling"))));
    EXPECT_FALSE(op_.PathExists(Path(QStringLiteral("nowhere"))));
    EXPECT_FALSE(op_.PathExists(QString()));
}

// The copy keeps the source's date and is writable whatever the target was.
TEST_F(MyFileOpTest, CopyFileStreamCases)
{
    struct Case {
        const char *what;
        QByteArray source;
        const char *target; // existing content; null for none
        bool readOnlyTarget;
        bool overwrite;
        bool result;
        QByteArray expected;
    };
    // Two cases need care. With no overwrite, an existing target still gives true and keeps "old".
    // A read-only (0400) target is replaced when overwriting.
    const Case cases[] = {
        {"new target", "new", nullptr, false, false, true, "new"},
        {"existing target, no overwrite", "new", "old", false, false, true, "old"},
        {"existing target, overwrite", "new", "old", false, true, true, "new"},
        {"read-only target, overwrite", "new", "old", true, true, true, "new"},
        {"zero-byte source", "", "old", false, true, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = WriteDated(Path(QStringLiteral("src.bin")), c.source);
        const QString target = Path(QStringLiteral("dst.bin"));
        // Each case starts with no target at all.
        testsupport::Remove(target);
        if (c.target) {
            Write(QStringLiteral("dst.bin"), c.target);
            if (c.readOnlyTarget)
                testsupport::SetMode(target, 0400);
        }
        EXPECT_EQ(op_.CopyFileStream(source, target, c.overwrite), c.result);
        EXPECT_EQ(Read(QStringLiteral("dst.bin")), c.expected);
        // Date and owner-write permission are checked only when the target received the source's
        // bytes. That includes the zero-byte case, where both are empty.
        if (c.expected == c.source) {
            EXPECT_EQ(QFileInfo(target).lastModified(), kSourceDate);
            EXPECT_TRUE(QFileInfo(target).permissions() & QFileDevice::WriteOwner);
        }
        // Only the two files may remain, so no hidden part file may survive a copy.
        EXPECT_EQ(Tree(QString()), (QStringList {QStringLiteral("dst.bin"), QStringLiteral("src.bin")}));
    }
}

TEST_F(MyFileOpTest, CopiesRefuseMissingSourcesLinksAndTheSourceItself)
{
    const QString source = Write(QStringLiteral("src.bin"), "data");
    ASSERT_TRUE(QFile::link(source, Path(QStringLiteral("link.bin"))));
    // Makes a symbolic link and a hard link to the source. Copying onto the hard link is copying
    // onto the same file.
    ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(Path(QStringLiteral("hard.bin"))).constData()), 0);
    struct Case {
        const char *what;
        const char *from;
        const char *to;
    };
    const Case cases[] = {
        {"missing source", "missing.bin", "out.bin"},
        {"source is a link", "link.bin", "out.bin"},
        {"onto itself", "src.bin", "src.bin"},
        {"onto another name of itself", "src.bin", "hard.bin"},
        {"onto a folder", "src.bin", "."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString from = Path(QLatin1String(c.from));
        const QString to = Path(QLatin1String(c.to));
        // Both copy functions must refuse every case, even with overwrite on.
        EXPECT_FALSE(op_.CopyFileStream(from, to, true));
        EXPECT_FALSE(op_.CopyFileWithProgress(from, to, nullptr, nullptr));
        EXPECT_EQ(Read(QStringLiteral("src.bin")), "data");
        EXPECT_FALSE(Exists(QStringLiteral("out.bin")));
    }
    // Exactly src.bin, link.bin and hard.bin remain.
    EXPECT_EQ(Tree(QString()).size(), 3);
}

// Neither side of a copy waits on a FIFO or writes through a link: a
// stand-in source is refused, a stand-in target is refused or, for a link,
// replaced itself.
TEST_F(MyFileOpTest, CopiesNeitherWaitOnNorWriteThroughStandIns)
{
    const QString plain = Write(QStringLiteral("plain.bin"), "plain");
    // Repeats the checks for each kind of non-regular file that testsupport can make.
    for (const testsupport::StandIn kind : testsupport::kNonRegularStandIns) {
        SCOPED_TRACE(testsupport::StandInName(kind));
        const QString standIn = Path(QStringLiteral("stand-in"));
        // Removes the previous pass's entry before a new one is made under the same name.
        op_.Delete(standIn, true);
        testsupport::MakeStandIn(standIn, kind);
        // As a source, every kind is refused.
        EXPECT_FALSE(op_.CopyFileStream(standIn, Path(QStringLiteral("out.bin")), true));
        const bool link = kind == testsupport::StandIn::LinkToDevZero;
        // As a target, only LinkToDevZero is accepted, and the link itself is replaced by a
        // regular file holding "plain". Every other kind is refused and left as it was.
        EXPECT_EQ(op_.CopyFileWithProgress(plain, standIn, nullptr, nullptr), link);
        EXPECT_EQ(testsupport::HoldsStandIn(standIn, kind), !link);
        if (link) {
            EXPECT_EQ(Read(QStringLiteral("stand-in")), "plain");
        }
    }
    EXPECT_FALSE(Exists(QStringLiteral("out.bin")));
}

TEST_F(MyFileOpTest, CopyWithProgressMovesBothBarsFromTheirStart)
{
    const QByteArray data(1 << 20, 'x');
    const QString source = WriteDated(Path(QStringLiteral("src.bin")), data);
    RecordingBar main, second;
    // The bars start at 1000 and 5, and their history is cleared, so only the copy's updates are
    // recorded.
    main.SetValue(1000);
    second.SetValue(5);
    main.values.clear();
    second.values.clear();
    ASSERT_TRUE(op_.CopyFileWithProgress(source, Path(QStringLiteral("dst.bin")), &main, &second));
    EXPECT_EQ(Read(QStringLiteral("dst.bin")), data);
    EXPECT_EQ(QFileInfo(Path(QStringLiteral("dst.bin"))).lastModified(), kSourceDate);
    // 64 blocks of 16384 bytes: every 26th after the first, then the end.
    EXPECT_EQ(main.values, (std::vector<double> {1000 + 27 * 16384, 1000 + 53 * 16384, 1000 + (1 << 20)}));
    EXPECT_EQ(second.values, (std::vector<double> {5 + 27 * 16384, 5 + 53 * 16384, 5 + (1 << 20)}));
    // The three bar updates match the count of three pumps.
    EXPECT_EQ(pumps_, 3);
}

// The installation of a plain database gives the second bar alone.
TEST_F(MyFileOpTest, CopyWithProgressMovesTheSecondBarAlone)
{
    const QByteArray data(1 << 20, 'x');
    const QString source = WriteDated(Path(QStringLiteral("src.bin")), data);
    RecordingBar second;
    ASSERT_TRUE(op_.CopyFileWithProgress(source, Path(QStringLiteral("dst.bin")), nullptr, &second));
    // With no main bar, the expected values show the second bar counting from zero: 442,368, then
    // 868,352, then 1,048,576.
    EXPECT_EQ(second.values, (std::vector<double> {27 * 16384, 53 * 16384, 1 << 20}));
}

// While a copy is written, in place of a file of any mode or of nothing,
// its bytes are its owner's alone: another user who opened the hidden file
// then would read everything written after. The mode comes at the end.
TEST_F(MyFileOpTest, ACopysNewBytesAreItsOwnersAloneWhileWritten)
{
    // A new file gets 0666 & ~022 = 0644 under the umask set below. A copy over an existing file
    // takes that file's mode.
    const struct {
        const char *what;
        mode_t before; // 0: nothing there
        mode_t after;
    } cases[] = {
        {"a new file", 0, 0666 & ~mode_t(022)},
        {"over a file others read", 0644, 0644},
        {"over a private file", 0600, 0600},
    };
    // A fixed umask of 022 makes the mode of a new file predictable.
    const mode_t oldMask = ::umask(022);
    const QString source = Write(QStringLiteral("src.bin"), QByteArray(1 << 20, 'n'));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = Path(QStringLiteral("dst.bin"));
        QFile::remove(target);
        if (c.before != 0) {
            Write(QStringLiteral("dst.bin"), "old");
            ASSERT_TRUE(testsupport::SetMode(target, c.before));
        }
        std::vector<mode_t> seen;
        onPump_ = [&](int) {
            // At each pump, records the permission bits of every hidden ".dst.bin.*.part" file.
            // lstat is used so that a link is never followed.
            for (const QString &name : QDir(Path(QString())).entryList({QStringLiteral(".dst.bin.*.part")}, QDir::Files | QDir::Hidden)) {
                struct stat status {};
                if (::lstat(QFile::encodeName(Path(name)).constData(), &status) == 0)
                    seen.push_back(status.st_mode & 07777);
            }
        };
        ASSERT_TRUE(op_.CopyFileStream(source, target, true));
        // At least one pump must have seen the part file, or the 0600 check below proves nothing.
        ASSERT_FALSE(seen.empty());
        for (const mode_t mode : seen)
            EXPECT_EQ(mode, 0600u);
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &status), 0);
        // The final mode is applied only after the copy has finished.
        EXPECT_EQ(status.st_mode & 07777, c.after);
    }
    ::umask(oldMask);
}

// The stop flag set while a copy runs ends it with false; the target keeps
// its old content and no part of the copy is left.
TEST_F(MyFileOpTest, CopyCutShortLeavesTheTargetAndNoPartialFile)
{
    const QString source = Write(QStringLiteral("src.bin"), QByteArray(1 << 20, 'n'));
    Write(QStringLiteral("dst.bin"), "old");
    // The stop comes at the first pump.
    onPump_ = [this](int) { op_.StopCopies(); };
    EXPECT_FALSE(op_.CopyFileWithProgress(source, Path(QStringLiteral("dst.bin")), nullptr, nullptr));
    EXPECT_EQ(Read(QStringLiteral("dst.bin")), "old");
    // No part file remains after the stopped copy.
    EXPECT_EQ(Tree(QString()), (QStringList {QStringLiteral("dst.bin"), QStringLiteral("src.bin")}));
    // Once stopped, copies stay refused.
    EXPECT_FALSE(op_.CopyFileStream(source, Path(QStringLiteral("other.bin")), true));
    EXPECT_FALSE(Exists(QStringLiteral("other.bin")));
}

// A progress call that throws leaves the copy at once, and no descriptor of
// it open.
TEST_F(MyFileOpTest, ACopyLeftByAnExceptionLeavesNoDescriptorOpen)
{
    // Counts the open descriptors by listing /proc/self/fd. The listing's own descriptor is
    // counted the same way in both calls.
    const auto openDescriptors = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
    };
    const QString source = Write(QStringLiteral("src.bin"), QByteArray(1 << 20, 'n'));
    const qsizetype before = openDescriptors();
    ASSERT_GT(before, 0);
    // Every pump throws, so the copy is left at its first pump.
    onPump_ = [](int) { throw std::runtime_error("stopped"); };
    EXPECT_THROW(op_.CopyFileStream(source, Path(QStringLiteral("dst.bin")), true), std::runtime_error);
    EXPECT_EQ(openDescriptors(), before);
    // The interrupted copy never created the target.
    EXPECT_FALSE(Exists(QStringLiteral("dst.bin")));
}

// A disk that fills during the copy leaves the target as it was and says
// why in the log.
TEST_F(MyFileOpTest, CopyToAFullDiskSaysSo)
{
    // The copy runs on a small disk mounted at "disk". The pattern after the lambda is the log
    // text expected for the failed write.
    testsupport::ExpectOnSmallDisk(
        Path(QStringLiteral("disk")), 65536,
        [this] {
            const QString source = Write(QStringLiteral("src.bin"), QByteArray(1 << 20, 'n'));
            Write(QStringLiteral("disk/dst.bin"), "old");
            const bool copied = op_.CopyFileWithProgress(source, Path(QStringLiteral("disk/dst.bin")), nullptr, nullptr);
            const bool kept = Read(QStringLiteral("disk/dst.bin")) == "old"
                           && Tree(QStringLiteral("disk")) == QStringList {QStringLiteral("dst.bin")};
            // Hands over whether the copy failed with the target kept, together with the joined
            // log lines to match against that pattern.
            testsupport::EndChild(!copied && kept, op_.LogLines().join(QLatin1Char('\n')));
        },
        "cannot write '.*dst.bin': No space left on device");
}

// The copy's hidden name would pass NAME_MAX for names of 241 bytes and
// more; what a copy cut short left of such a file is still known for one.
TEST_F(MyFileOpTest, NamesOfTheLongestLengthAreCopied)
{
    // 255 characters, the longest name NAME_MAX allows.
    const QString name(255, QLatin1Char('n'));
    const QString source = Write(QStringLiteral("src.bin"), "new");
    EXPECT_TRUE(op_.CopyFileWithProgress(source, Path(name), nullptr, nullptr)) << op_.LogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Read(name), "new");
    // Overwrites the existing long-named file.
    EXPECT_TRUE(op_.CopyFileStream(source, Path(name), true));
    // The name a copy uses while it is cut short must still fit in NAME_MAX.
    const QString cut = MyFileOp::TemporaryCopyName(name);
    EXPECT_LE(QFile::encodeName(cut).size(), NAME_MAX);
    Write(QStringLiteral("top/") + name, "new");
    Write(QStringLiteral("copy/") + cut, "cut");
    // CopyFolder clears the leftover under the cut name, so only the copied long name remains in
    // copy.
    EXPECT_TRUE(op_.CopyFolder(Path(QStringLiteral("top")), Path(QStringLiteral("copy"))));
    EXPECT_EQ(Tree(QStringLiteral("copy")), QStringList {name});
}

} // namespace
} // namespace installtest
