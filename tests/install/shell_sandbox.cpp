/*
 * Implements the test helpers ShellSandbox and WriteWatch. ShellSandbox sets HOME, XDG_DATA_HOME
 * and XDG_CONFIG_HOME to folders below a base through its ScopedEnv members. Its static helpers
 * write and read desktop entries with the same desktopentry functions the installer uses.
 * WriteWatch hard-links each watched file into a pin folder and later compares inodes to tell
 * which files were replaced.
 */
#include "tests/install/shell_sandbox.h"

#include "install/shell_ops_entry.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace installtest {

// The environment values are built from `home_`, so `home_` must stay declared before the
// ScopedEnv members.
ShellSandbox::ShellSandbox(const QString &base)
    : home_(base + QStringLiteral("/home")),
      homeEnv_("HOME", QFile::encodeName(home_)),
      dataEnv_("XDG_DATA_HOME", QFile::encodeName(home_ + QStringLiteral("/data"))),
      configEnv_("XDG_CONFIG_HOME", QFile::encodeName(home_ + QStringLiteral("/config")))
{
    QDir().mkpath(home_);
}

QStringList ShellSandbox::LinkNames(const QString &folder)
{
    // QDir::System also lists special files, such as broken symbolic links, so a dangling link
    // still shows by name.
    return QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::System, QDir::Name);
}

void ShellSandbox::WriteLink(const QString &path, const QString &program, const QStringList &arguments)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(desktopentry::WriteEntryFile(
        path, desktopentry::ComposeApplication(QFileInfo(path).completeBaseName(), program, arguments, QString())));
}

QStringList ShellSandbox::LinkCommand(const QString &path)
{
    const std::optional<desktopentry::DesktopEntry> entry = desktopentry::DesktopEntry::Read(path);
    return entry ? entry->Command() : QStringList();
}

namespace {

ino_t Inode(const QString &path)
{
    struct stat info {};
    // 0 stands for "cannot stat"; Rewritten treats it as a file that is gone.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

WriteWatch::WriteWatch(const QString &pinFolder, const QStringList &files) : files_(files)
{
    QDir().mkpath(pinFolder);
    for (const QString &file : files) {
        // Pins are numbered by position, so pins_[i] always belongs to files_[i].
        pins_ += pinFolder + QStringLiteral("/pin") + QString::number(pins_.size());
        // A failed hard link, for example across file systems, is recorded as a test failure while
        // the remaining files are still pinned.
        EXPECT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(pins_.back()).constData()), 0)
            << file.toStdString();
    }
}

QStringList WriteWatch::Rewritten() const
{
    QStringList rewritten;
    for (qsizetype i = 0; i < files_.size(); ++i) {
        const ino_t inode = Inode(files_[i]);
        // A file replaced by a rename gets a new inode. The pin keeps the old inode in use, so the
        // new file cannot receive the same number.
        if (inode == 0 || inode != Inode(pins_[i]))
            rewritten += files_[i];
    }
    return rewritten;
}

} // namespace installtest
