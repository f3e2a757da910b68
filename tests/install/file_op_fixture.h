#pragma once

#include "install/my_file_op.h"
#include "tests/install/recording_bar.h"
#include "tests/support/test_environment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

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

// The command lines of our own running children, from /proc.
std::vector<QByteArray> ChildCommandLines();

} // namespace installtest
