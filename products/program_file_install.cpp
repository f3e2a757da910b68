// The test of the downloads before an installation, and the first
// generation's installation of downloaded program files; the later
// generations run it before they start their installers.
#include "products/aplikacja.h"

#include "connection/local_file_ops.h"
#include "connection/remote_file.h"
#include "connection/remote_file_paths.h"
#include "connection/ruv_dm.h"
#include "platform/clock.h"
#include "platform/debug_trace.h"
#include "platform/drive_path.h"
#include "platform/folder_sync.h"
#include "products/companion_ini.h"

#include <QFile>
#include <QLocale>

#include <exception>

namespace {

void LogWithTime(TRuvDM &dm, const QString &text)
{
    const QDateTime now = platform::Now();
    const QLocale locale;
    dm.Log(locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(now.time(), QLocale::LongFormat) + QLatin1Char(' ') + text);
}

void LogFailure(TRuvDM &dm, const QString &text)
{
    DebugTrace("class_aplikacja", __LINE__, text);
    dm.Log(text);
}

void UpdateProgress(TRuvDM &dm)
{
    if (const auto &update = dm.Hooks().updateProgress)
        update();
    else
        dm.PumpMessages();
}

// Only informs the log: a file in use is set aside when it is installed.
void LogOpenTest(TRuvDM &dm, const TRFilesVector &files)
{
    for (const TRemoteFile &file : files) {
        dm.Log(file.Name);
        QString path;
        if (!file.CanOpenExclusive(path)) {
            LogFailure(dm, QStringLiteral("Testowanie otwarcia pliku '%1' zakonczone niepowodzeniem").arg(file.GetFullPath()));
            return;
        }
    }
}

struct FoundDownload {
    QString base;  // the download folder it was found under
    QString path;
};

FoundDownload FindDownload(const TRemoteFile &file, const std::vector<QString> &folders)
{
    for (const QString &base : folders) {
        const QString path = file.FindInFolders({base});
        if (!path.isEmpty())
            return {base, path};
    }
    return {};
}

// A copy that cannot be had for writing alone is not installable yet, and is
// kept: whoever holds it may still be writing it. A copy that fails its check
// is deleted once per record, so that it is fetched again, and not after a
// second test in the same run.
bool TestDownload(TRuvDM &dm, TRemoteFile &file, const FoundDownload &found)
{
    if (!localfile::ClearReadOnly(found.base, found.path) || !localfile::OpenExclusive(found.path))
        return false;
    if (file.Verify(found.path))
        return true;
    dm.Log(QStringLiteral(" nie mozna instalowac: ") + file.Name);
    if (!file.TestFlag) {
        file.TestFlag = true;
        if (!remotepaths::RemoveBelow(found.base, found.path, "TestDownload"))
            dm.Log(QStringLiteral("Cannot delete the bad download '%1'").arg(found.path));
    }
    return false;
}

// A file is in place only once its new name is on the disk: as one whose
// write fails, a file whose folder could not be synced counts as not
// installed, and the next run installs it again.
void ForgetUnsyncedInstalls(TRuvDM &dm, const platform::FolderSyncBatch &renames, TRFilesVector &files)
{
    LogFailure(dm, renames.Error());
    for (TRemoteFile &file : files) {
        if (!file.IsInstalled() || !renames.FailedFolderOf(file.InstalledPath()))
            continue;
        file.ForgetInstall();
        LogFailure(dm, QStringLiteral("Install: the folder of '%1' could not be synced, so its new name may not "
                                      "survive a stop of the machine; it counts as not installed")
                           .arg(file.InstalledPath()));
    }
}

bool InstallOne(TRuvDM &dm, TRemoteFile &file)
{
    if (file.RunFile && dm.IsEngineInstaller(file))
        return true;  // the installer job runs it
    const bool installed = file.Install(file.SystemFolder ? platform::SystemFolder() : QString());
    if (dm.OnIdle)
        dm.OnIdle();
    return installed;
}

} // namespace

bool IsOldWindows()
{
    return false;
}

bool TAplikacja::CanInstallUpdates()
{
    if (!RuvDM)
        return false;
    TRuvDM &dm = *RuvDM;
    LogWithTime(dm, QStringLiteral("Testujemy pliki do instalacji "));
    const std::vector<QString> folders = dm.GetCacheFolders();
    bool any = false;
    for (TRemoteFile &file : FilesToUpdate) {
        const FoundDownload found = FindDownload(file, folders);
        if (found.path.isEmpty())
            continue;
        const bool ok = TestDownload(dm, file, found);
        if (ok)
            dm.Log(QStringLiteral(" mozna instalowac: "));
        dm.Log(file.Name);
        if (ok) {
            dm.SaveLog();
            any = true;
        }
    }
    dm.SaveLog();
    return any;
}

bool TAplikacja::InstallUpdates(const TStatusText &)
{
    if (!Selected)
        return true;
    if (!RuvDM)
        return false;
    TRuvDM &dm = *RuvDM;
    dm.ProgressKind = 3;
    LogWithTime(dm, QStringLiteral("do zainstalowana: "));
    LogOpenTest(dm, FilesToUpdate);
    dm.SaveLog();
    dm.TotalPercent = 0;
    dm.Percent = 0;

    bool ok = true;
    // Each folder's new names reach the disk once, after the last file.
    platform::FolderSyncBatch renames;
    for (TRemoteFile &file : FilesToUpdate) {
        try {
            ok = InstallOne(dm, file);
            ++dm.Percent;
            UpdateProgress(dm);
        } catch (const std::exception &error) {
            // The product's copy stays as it was, and the file counts as failed.
            DebugTrace("class_aplikacja", __LINE__, QString::fromUtf8(error.what()));
            ok = false;
        }
        if (!ok) {
            LogFailure(dm, QStringLiteral("Instalowanie pliku '%1' zakonczone niepowodzeniem").arg(file.GetFullPath()));
            break;
        }
        dm.Log(QStringLiteral("Instalowanie pliku '%1' zakonczone powodzeniem").arg(file.GetFullPath()));
    }
    if (!renames.Sync()) {
        ForgetUnsyncedInstalls(dm, renames, FilesToUpdate);
        ok = false;
    }
    ReportAndKeepLeftovers();
    return ok;
}

// After an installation FilesToUpdate holds the files that failed or were
// not reached and the run files, which the installer job takes over.
void TAplikacja::ReportAndKeepLeftovers()
{
    TRuvDM &dm = *RuvDM;
    dm.Log(QStringLiteral("Zainstalowane: "));
    dm.OpenUninstallLog();
    TRFilesVector left;
    size_t runFiles = 0;
    for (const TRemoteFile &file : FilesToUpdate) {
        if (file.IsInstalled() && !file.RunFile) {
            dm.Log(QStringLiteral("  OK: ") + file.Name);
            dm.AddUninstallEntry(file.GetFullPath());
            continue;
        }
        if (!file.IsInstalled()) {
            dm.Log((file.RunFile ? QStringLiteral("  OK: ") : QStringLiteral("  failed: ")) + file.Name);
            if (file.RunFile)
                dm.AddUninstallEntry(file.GetFullPath());
        }
        runFiles += file.RunFile ? 1 : 0;
        left.push_back(file);
    }
    dm.SaveUninstallLog();
    // A partly failed installation records no update numbers at all.
    if (left.size() == runFiles) {
        for (const TRemoteFile &file : FilesToUpdate)
            CheckCompanionUpdate(*this, file, true, file.Updated);
    }
    FilesToUpdate = std::move(left);
}
