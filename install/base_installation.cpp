// Installing the downloaded databases into the current product, and the
// product's own installation of its program files.
//
// A package is unpacked into an emptied scratch folder next to its download
// before anything installed is touched, then moved over the database's
// folder file by file: each file renamed into place where the two folders
// share a file system, else copied through a temporary name. Whatever fails,
// the installed copy stays usable and the download stays for the next run.
#include "install/download_manager.h"

#include "connection/remote_base.h"
#include "connection/ruv_dm.h"
#include "environment/application_end.h"
#include "environment/translation.h"
#include "install/base_staging.h"
#include "install/native_paths.h"
#include "install/progress_bar_view.h"
#include "platform/drive_path.h"
#include "platform/safe_path.h"
#include "products/aplikacja.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kInstallingText = 128;

void SetStatus(const QString &text)
{
    if (RuvDM)
        RuvDM->SetStatusText(text);
}

QString InstallingText()
{
    return TLUM ? TLUM->GetText(kInstallingText) : QString();
}

void LogLine(const QString &line)
{
    if (RuvDM)
        RuvDM->Log(line);
}

bool IsPending(const TRemoteBase &base)
{
    return base.IsInstallPending() || base.IsDownloadPending();
}

} // namespace

TInstallResult TDownloadManager::InstallDownloadedBases()
{
    TInstallResult result;
    if (!RuvDM || RuvDM->RemoteBases.empty())
        return result;
    SetStatus(InstallingText());
    currentBaseFolder_.clear();
    RuvDM->TotalPercent = 0;
    if (mainBar_)
        mainBar_->SetValue(0);
    // Shared owners: a list rebuilt meanwhile leaves these alive.
    const std::vector<std::shared_ptr<TRemoteBase>> bases = RuvDM->RemoteBases;
    for (const auto &base : bases) {
        if (ApplicationTerminating())
            return result;
        if (!IsBaseWaitingToInstall(*base))
            continue;
        if (RuvDM->OnIdle)
            RuvDM->OnIdle();
        (InstallOneBase(*base) ? result.installed : result.failed).append(base->ShownName());
    }
    UnpackItemsDone = UnpackItemsTotal.load();
    RuvDM->ProgressKind = 0;
    const bool anyPending = std::any_of(RuvDM->RemoteBases.begin(), RuvDM->RemoteBases.end(),
                                        [](const auto &base) { return IsPending(*base); });
    if (anyPending)
        return result;
    RuvDM->TotalPercent = 100;
    if (mainBar_)
        mainBar_->SetValue(100);
    RemoveBasesToInstall();
    return result;
}

bool TDownloadManager::IsBaseWaitingToInstall(TRemoteBase &base)
{
    return base.InstallChoice != 2 && base.State.isEmpty() && !IsBaseUpToDate(base) && !base.IsDownloadPending()
        && IsBaseApplicable(base);
}

// One database's failure, an exception too, ends at that database.
bool TDownloadManager::InstallOneBase(TRemoteBase &base)
{
    const QString dir = base.Dir;
    const std::optional<QString> folder = BaseTargetFolder(base);
    currentBaseFolder_ = folder ? platform::WithTrailingSlash(*folder) : QString();
    const int32_t size = base.GetOriginalSize();
    Unpacking = true;
    bool ok = false;
    try {
        base.PrepareInstall();
        ok = folder && InstallBaseArchive(base, base.GetCategory(), base.InstallChoice);
    } catch (const std::exception &error) {
        ok = false;
        LogLine(QStringLiteral("Instalacja bazy ") + base.Name + QStringLiteral(": ") + QString::fromLocal8Bit(error.what()));
    }
    // Counted whichever way the database ended, as the total counted it.
    if (ArchiveItemCount)
        UnpackItemsDone += ArchiveItemCount(base.FindInFolders(RuvDM->GetCacheFolders()));
    if (!ok)
        LogLine(QStringLiteral("Baza ") + base.Name + QStringLiteral(" nie została zainstalowana; zainstalowana kopia pozostaje"));
    Unpacking = false;
    RuvDM->JobBytesDone += uint32_t(size);
    if (ok) {
        base.MarkInstalled();
        base.SetInstallPending(false);
        base.SetDownloadPending(false);
        InstallViewerShortcut(&base);
    }
    base.Dir = dir;
    return ok;
}

// A database of the second-generation tile product names a folder of the
// machine; any other stays below the product, links on the way included.
std::optional<QString> TDownloadManager::BaseTargetFolder(const TRemoteBase &base) const
{
    if (!base.CheckBaseFields(nullptr))
        return std::nullopt;
    if (base.AbsoluteFolder)
        return platform::LocalPath(base.Dir);
    const std::optional<QString> folder = InstalledFolder(base);
    if (!folder || !platform::StaysInsideOnDisk(ProductFolder(), *folder))
        return std::nullopt;
    return folder;
}

bool TDownloadManager::InstallBaseArchive(TRemoteBase &base, int category, int choice)
{
    const QString target = currentBaseFolder_;
    const QString download = base.InstallArchivePath.isEmpty() ? base.InstallDatabasePath : base.InstallArchivePath;
    if (target.isEmpty() || download.isEmpty())
        return false;
    const QString downloadFolder = QFileInfo(download).path();
    const QString unpack = platform::WithTrailingSlash(downloadFolder) + QStringLiteral("unpack");
    // Every write of the installation resolves from these folders, so a
    // link anywhere below them is refused, never followed. The download
    // folder lies below the product, where others may write (a product
    // shared by a group): it is reached from the product's folder with no
    // link followed, and held, as is the scratch folder made afresh in it.
    // Whatever is renamed, replaced or linked under their names meanwhile,
    // the package goes from the checked download through these two.
    fileOp_.SetRoots({ProductFolder(), downloadFolder});
    const auto rootsEnd = qScopeGuard([this] { fileOp_.SetRoots({}); });
    backupNote_.clear();
    if (ApplicationTerminating())
        return false;
    BaseStaging staging(fileOp_, downloadFolder, unpack);
    if (!staging.IsOpen() || !staging.Stage(base, secondBar_))
        return false;
    // What a run killed while it placed files here left goes before the
    // backup could take it.
    if (nativepath::IsRealFolder(target))
        fileOp_.ClearCutCopies(target);
    QStringList superseded;
    if (!PrepareInstalledCopy(base, category, target, choice, superseded))
        return false;
    if (!fileOp_.MakeFolders(target)) {
        fileOp_.Log(QStringLiteral("Nie można utworzyć ") + target);
        return false;
    }
    // The ini carries the database's date, so it goes in only once the rest
    // of the package and the work that follows it are done: a run that dies
    // or fails before then leaves the database out of date, and the next
    // run installs it again.
    const QString dateFiles = QStringLiteral("*.ini");
    // Told before the package's files leave the scratch folder.
    const QStringList stale = staging.NotInPackage(superseded);
    if (ApplicationTerminating() || !fileOp_.MoveFolderFrom(staging.Scratch(), unpack, target, dateFiles))
        return false;
    for (const QString &file : stale)
        fileOp_.Delete(file, true);
    if (!AfterBaseInstalled(base))
        return false;
    base.AfterInstall();
    if (ApplicationTerminating() || !fileOp_.MoveMatchingFilesFrom(staging.Scratch(), unpack, target, dateFiles))
        return false;
    // The new ini is in: a later run has a new copy to back up.
    DropBackupNote();
    // Names the folder after the database in the new ini, so it needs that
    // ini in place.
    TidyMaterialsFolder(base);
    staging.Remove();
    return true;
}

// After the product's installation its list holds what failed or was not
// reached, and the installers of the drawing engine, which are not counted;
// the databases it updated in place (a failed tile update among them) count
// by their own names.
TInstallResult TDownloadManager::InstallDownloadedFiles()
{
    TInstallResult result;
    SetStatus(InstallingText());
    currentBaseFolder_.clear();
    TAplikacja *product = GetCurrentApplication();
    if (!product)
        return result;
    product->Selected = true;
    // The installation leaves in FilesToUpdate only what it did not install,
    // so the files installed are those of the list before it that are gone.
    const TRFilesVector offered = product->FilesToUpdate;
    product->InstallUpdates(statusText_);
    const auto left = [product](const TRemoteFile &file) {
        return std::any_of(product->FilesToUpdate.begin(), product->FilesToUpdate.end(),
                           [&file](const TRemoteFile &other) { return other.GetFullPath() == file.GetFullPath(); });
    };
    for (const TRemoteFile &file : offered) {
        bool installed = !left(file);
        // A database whose companion keeps the old date reads as out of
        // date, and the next run offers it again: not installed yet.
        if (installed && file.IsDownloaded() && !file.IniName.isEmpty() && !product->StampDatabaseIni(file)) {
            installed = false;
            LogLine(QStringLiteral("'%1' is in place, but its companion '%2' could not be given its date; it counts as "
                                   "not installed, and the next run offers it again")
                        .arg(file.Name, file.IniName));
        }
        if (!file.RunFile)
            (installed ? result.installed : result.failed).append(file.Name);
    }
    // Bases updated in place have no file in the list; they count all the same.
    result.installed += std::exchange(product->InPlaceUpdates.updated, {});
    result.failed += std::exchange(product->InPlaceUpdates.failed, {});
    if (RuvDM) {
        RuvDM->Percent = 100;
        RuvDM->ProgressKind = 0;
    }
    return result;
}
