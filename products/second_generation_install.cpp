// The second and third generation's installation: the program files as the
// first generation installs them, then the downloaded installers. Windows
// installers run here only through the launchers of the settings; without
// one an installer is not started, and that is no success.
#include "products/aplikacja2.h"

#include "connection/remote_file.h"
#include "connection/ruv_dm.h"
#include "environment/my_setup.h"
#include "platform/detached_start.h"
#include "platform/file_descriptor.h"
#include "platform/processes.h"
#include "platform/safe_path.h"
#include "products/companion_ini.h"
#include "products/installer_copy.h"

#include <QFileInfo>
#include <QThread>

#include <optional>

#include <sys/stat.h>

namespace {

constexpr int kTextInstalling = 72;
constexpr int kTextApplicationUpdate = 149;
// What a wait on a process that still runs answers.
constexpr int kWaitTimeout = 258;
constexpr unsigned long kPauseAfterStartMs = 100;

enum class TInstallerKind { None, Package, Program };

TInstallerKind KindOf(const TRemoteFile &file)
{
    const QString suffix = QFileInfo(file.Name).suffix();
    if (suffix.compare(QLatin1String("msi"), Qt::CaseInsensitive) == 0)
        return TInstallerKind::Package;
    if (suffix.compare(QLatin1String("exe"), Qt::CaseInsensitive) == 0)
        return TInstallerKind::Program;
    return TInstallerKind::None;
}

void Show(const TStatusText &status, const QString &text)
{
    if (status)
        status(text);
}

struct FoundInstaller {
    QString base; // the folder it was found below
    QString path;
};

// The download folder first (where the name alone puts it, then where the
// download put it), then the record's folder below the updater's.
FoundInstaller FindInstaller(TRuvDM &dm, const TRemoteFile &file)
{
    const FoundInstaller candidates[] = {
        {dm.CacheFolder, platform::JoinUnder(dm.CacheFolder, file.Name).value_or(QString())},
        {dm.CacheFolder, file.PathBelow(dm.CacheFolder).value_or(QString())},
        {dm.ProgramFolder(), file.PathBelow(dm.ProgramFolder()).value_or(QString())},
    };
    for (const FoundInstaller &candidate : candidates) {
        if (!candidate.path.isEmpty() && QFileInfo(candidate.path).isFile())
            return candidate;
    }
    return {};
}

// A program runs only when it is the file the server described, and only
// as it was checked: the launcher gets a copy of our own, made from the
// descriptor the check read (installer_copy.h). Nothing, logged, otherwise.
std::optional<QString> CheckedCopy(TRuvDM &dm, const TRemoteFile &file, const FoundInstaller &found)
{
    if (file.MD5.isEmpty() || file.Size <= 0) {
        dm.Log(QStringLiteral("  not started: the server gave no size and MD5 for ") + file.Name);
        return std::nullopt;
    }
    bool othersWrite = false;
    QString why;
    const platform::FileDescriptor installer(file.OpenChecked(found.base, found.path, othersWrite, why));
    struct stat status {};
    if (installer.get() >= 0 && (::fstat(installer.get(), &status) != 0 || status.st_size != file.Size)) {
        dm.Log(QStringLiteral("  not started: size or MD5 differ from the server's: ") + found.path);
        return std::nullopt;
    }
    if (installer.get() < 0) {
        dm.Log(QStringLiteral("  not started: %1: %2").arg(why, found.path));
        return std::nullopt;
    }
    const auto copy = installercopy::MakePrivateCopy(file, installer.get(), othersWrite, why);
    if (!copy)
        dm.Log(QStringLiteral("  not started: no private copy of %1: %2").arg(found.path, why));
    else
        dm.Log(QStringLiteral("  started from a private copy of %1: %2").arg(found.path, *copy));
    return copy;
}

// Starts launcher + arguments; false, with the reason in the log, when
// there is no launcher or the start fails.
bool Launch(TRuvDM &dm, const QStringList &launcher, const char *setting, const QStringList &arguments,
            const QString &folder, qint64 *pid)
{
    if (launcher.isEmpty()) {
        dm.Log(QStringLiteral("  not started: no launcher for Windows installers is set (%1)").arg(QLatin1String(setting)));
        return false;
    }
    const QStringList command = launcher.mid(1) + arguments;
    if (platform::StartDetached(launcher.first(), command, folder, pid))
        return true;
    dm.Log(QStringLiteral("  not started: the launcher '%1' could not be run").arg(launcher.first()));
    return false;
}

// The installer is not waited for; one look tells whether it still runs.
void LogFirstLook(TRuvDM &dm, qint64 pid)
{
    if (!platform::ProcessExeName(pid).isEmpty()) {
        dm.Log(QStringLiteral(" zakonczenie instalatora info: "));
        dm.Log(QString::number(kWaitTimeout));
        return;
    }
    dm.PumpMessages();
    dm.Log(QStringLiteral(" zakonczenie instalatora poprawne"));
}

bool StartPackage(TRuvDM &dm, TRemoteFile &file)
{
    dm.Log(QStringLiteral("instalacja: "));
    dm.Log(file.Name);
    const FoundInstaller found = FindInstaller(dm, file);
    if (found.path.isEmpty()) {
        dm.Log(QStringLiteral("  not started: the package was not downloaded: ") + file.Name);
        return false;
    }
    const auto path = CheckedCopy(dm, file, found);
    if (!path)
        return false;
    const QStringList arguments {QStringLiteral("/i"), *path, QStringLiteral("/quiet")};
    return Launch(dm, Setup.PackageLauncher, "PackageLauncher", arguments, QFileInfo(*path).absolutePath(), nullptr);
}

} // namespace

bool TAplikacja2::StartProgramInstaller(TRemoteFile &file, const TStatusText &status)
{
    TRuvDM &dm = *RuvDM;
    dm.Log(QStringLiteral("instalacja: "));
    dm.Log(file.Name);
    const bool engine = dm.IsEngineInstaller(file);
    const FoundInstaller found = FindInstaller(dm, file);
    if (found.path.isEmpty()) {
        dm.Log(QStringLiteral("  not started: the installer was not downloaded: ") + file.Name);
        return false;
    }
    if (!engine && status) {
        Show(status, ProductText(kTextInstalling) + QLatin1Char(' ') + file.Name);
        dm.PumpMessages();
    }
    const auto path = CheckedCopy(dm, file, found);
    if (!path)
        return false;
    // Windows asked for elevation; here the installer runs with the user's rights.
    dm.Log(QStringLiteral("  verb %1: no elevation on this system").arg(IsOldWindows() ? QStringLiteral("Open") : QStringLiteral("runas")));
    const QStringList arguments {*path, engine ? QStringLiteral("/silent") : QStringLiteral("/quiet")};
    qint64 pid = 0;
    if (!Launch(dm, Setup.ProgramLauncher, "ProgramLauncher", arguments, dm.ProgramFolder(), &pid))
        return false;
    LogFirstLook(dm, pid);
    if (engine)
        CopyEnginePathToProduct(*this);
    return true;
}

bool TAplikacja2::InstallUpdates(const TStatusText &status)
{
    Show(status, ProductText(kTextApplicationUpdate));
    const bool filesInstalled = TAplikacja::InstallUpdates(TStatusText());
    if (!RuvDM)
        return false;
    RuvDM->TotalPercent = 100;
    RuvDM->PumpMessages();
    const bool result = StartInstallers(status, filesInstalled);
    UpdateTileDatabases();
    return result;
}

bool TAplikacja2::StartInstallers(const TStatusText &status, bool result)
{
    TRuvDM &dm = *RuvDM;
    // Packages stay in the list and are started again by a later run; one
    // that could not be started now keeps the result from being a success.
    bool packagesStarted = true;
    for (auto file = FilesToUpdate.begin(); file != FilesToUpdate.end();) {
        const TInstallerKind kind = file->RunFile ? KindOf(*file) : TInstallerKind::None;
        if (kind == TInstallerKind::Package)
            packagesStarted = StartPackage(dm, *file) && packagesStarted;
        if (kind != TInstallerKind::Program) {
            ++file;
            continue;
        }
        if (!StartProgramInstaller(*file, status))
            return false;
        QThread::msleep(kPauseAfterStartMs);
        file = FilesToUpdate.erase(file);
        result = true;
    }
    return result && packagesStarted;
}
