#pragma once

#include "install/my_file_op.h"
#include "tests/install/recording_bar.h"
#include "tests/support/test_environment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace installtest {

// File operations with logging on, in a private folder; the pump counts its
// calls and runs `onPump` with the running count.
class FileOpFixture : public ::testing::Test {
protected:
    FileOpFixture();

    // Inside the work folder, which holds nothing else.
    QString Path(const QString &name) const { return env_.FilePath(QStringLiteral("work/") + name); }
    // Writes the file (creating its folders) and returns its path.
    QString Write(const QString &name, const QByteArray &bytes) const;
    QByteArray Read(const QString &name) const { return testsupport::ReadFile(Path(name)); }
    bool Exists(const QString &name) const;
    // The names in a folder, sorted, with "/" after folders, recursively.
    QStringList Tree(const QString &name) const;

    // As the program moves a package's files in: from the source folder
    // held open (MoveFolderFrom), or only its files matching `pattern`
    // (MoveMatchingFilesFrom) when `picked`.
    bool MoveFrom(const QString &source, const QString &target, const QString &pattern = {}, bool picked = false);

    // Runs 7zz with the arguments in `folder` (relative to the test folder);
    // fails the test when it fails.
    void SevenZip(const QStringList &arguments, const QString &folder = {}) const;
    // The paths of an archive, as 7zz lists them, sorted.
    QStringList ArchivePaths(const QString &archive) const;

    testsupport::TestEnvironment env_;
    MyFileOp op_ {true};
    int pumps_ = 0;
    std::function<void(int count)> onPump_;
};

// The names in a folder, sorted, with "/" after folders, recursively; hidden
// entries too.
QStringList TreeOf(const QString &folder);
// Runs 7zz with the arguments in `folder`; fails the test when it fails.
void RunSevenZip(const QStringList &arguments, const QString &folder);
// The paths of an archive, as 7zz lists them, sorted.
QStringList ListArchivePaths(const QString &archive);

// Runs `work` in a child process that kills itself (SIGKILL) at the given
// turn of the pump of `op`.
enum class ChildEnd { Killed, Finished, Other };
ChildEnd RunInChildKilledAtPump(MyFileOp &op, int turn, const std::function<void()> &work);
// The same, dying at the first turn at which `dieNow` says true.
ChildEnd RunInChildKilledWhen(MyFileOp &op, const std::function<bool()> &dieNow, const std::function<void()> &work);

// The command lines of our own running children, from /proc.
std::vector<QByteArray> ChildCommandLines();

} // namespace installtest
