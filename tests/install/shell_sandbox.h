#pragma once

#include "tests/support/test_environment.h"

#include <QString>
#include <QStringList>

namespace installtest {

// A home of its own below `base`: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME,
// so that links and file types land in the test's folder.
class ShellSandbox {
public:
    explicit ShellSandbox(const QString &base);
    QString Home() const { return home_; }
    QString Desktop() const { return home_ + QStringLiteral("/Desktop"); }
    QString Applications() const { return home_ + QStringLiteral("/data/applications"); }
    QString Data() const { return home_ + QStringLiteral("/data"); }
    QString Config() const { return home_ + QStringLiteral("/config"); }

    // The "*.desktop" files of a folder, names only, sorted.
    static QStringList LinkNames(const QString &folder);
    // A desktop entry starting `program` with `arguments`, written as
    // another program would have made it.
    static void WriteLink(const QString &path, const QString &program, const QStringList &arguments = {});
    // Program and arguments of a link; empty for none.
    static QStringList LinkCommand(const QString &path);

private:
    QString home_;
    testsupport::ScopedEnv homeEnv_;
    testsupport::ScopedEnv dataEnv_;
    testsupport::ScopedEnv configEnv_;
};

// Tells whether files were written again: each file gets a second name in
// a folder of its own, which keeps its inode from being reused, so a file
// replaced since has another inode.
class WriteWatch {
public:
    WriteWatch(const QString &pinFolder, const QStringList &files);
    // The files whose inode changed, or that are gone.
    QStringList Rewritten() const;

private:
    QStringList files_;
    QStringList pins_;
};

} // namespace installtest
