#include "tests/install/shell_sandbox.h"

#include "install/shell_ops_entry.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace installtest {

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

} // namespace installtest
