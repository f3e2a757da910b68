/*
 * Checks what a MyFileOp operation leaves behind when it runs in a child process that is killed
 * partway through, and then reruns the same operation in this process. The tests require two
 * things. A file that was already installed keeps its old bytes after the kill. The rerun
 * completes and leaves only the intended result.
 */
#include "tests/install/file_op_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace installtest {
namespace {

using MyFileOpKillTest = FileOpFixture;

// True only when the child ended by being killed, not by finishing the work or by any other end.
// This lets each test assert that the kill really came in the middle of the work.
bool KilledAtPump(MyFileOp &op, int turn, const std::function<void()> &work)
{
    return RunInChildKilledAtPump(op, turn, work) == ChildEnd::Killed;
}

// The program dies while the archiver runs: the installed file is untouched,
// and the next extraction into the folder completes and clears what the
// dead one left.
TEST_F(MyFileOpKillTest, KilledDuringExtraction)
{
    // Each source file is 8 << 20 = 8,388,608 bytes, sized so that extraction is still running at
    // the second pump.
    Write(QStringLiteral("src/one.bin"), QByteArray(8 << 20, 'n'));
    Write(QStringLiteral("src/two.bin"), QByteArray(8 << 20, 'm'));
    const QString archive = Path(QStringLiteral("p.7z"));
    SevenZip({QStringLiteral("a"), QStringLiteral("-mx=1"), QStringLiteral("-bso0"), QStringLiteral("-bsp0"), archive,
              Path(QStringLiteral("src/one.bin")), Path(QStringLiteral("src/two.bin"))});
    // This installed copy must survive the killed extraction, and the rerun must replace it.
    Write(QStringLiteral("out/one.bin"), "installed");
    ASSERT_TRUE(KilledAtPump(op_, 2, [&] { op_.ExtractArchive(archive, Path(QStringLiteral("out")), nullptr, nullptr); }));
    EXPECT_EQ(Read(QStringLiteral("out/one.bin")), "installed");
    EXPECT_FALSE(Exists(QStringLiteral("out/two.bin")));

    // The rerun must succeed and leave exactly the two archived files, with nothing left over from
    // the killed run.
    ASSERT_TRUE(op_.ExtractArchive(archive, Path(QStringLiteral("out")), nullptr, nullptr));
    EXPECT_EQ(Tree(QStringLiteral("out")), (QStringList {QStringLiteral("one.bin"), QStringLiteral("two.bin")}));
    EXPECT_EQ(Read(QStringLiteral("out/one.bin")), QByteArray(8 << 20, 'n'));
}

TEST_F(MyFileOpKillTest, KilledDuringACopy)
{
    const QString source = Write(QStringLiteral("src.bin"), QByteArray(1 << 20, 'n'));
    const QString target = Write(QStringLiteral("dst.bin"), "old");
    // The child is killed at the first pump of a 1 MiB copy, so the target must still read "old".
    ASSERT_TRUE(KilledAtPump(op_, 1, [&] { op_.CopyFileWithProgress(source, target, nullptr, nullptr); }));
    EXPECT_EQ(Read(QStringLiteral("dst.bin")), "old");
    ASSERT_TRUE(op_.CopyFileWithProgress(source, target, nullptr, nullptr));
    EXPECT_EQ(Read(QStringLiteral("dst.bin")), QByteArray(1 << 20, 'n'));
}

} // namespace
} // namespace installtest
