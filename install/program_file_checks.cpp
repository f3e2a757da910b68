// The questions on the current product's program files that the step machine
// and the windows ask; each first re-reads the product's file list.
#include "install/download_manager.h"

#include "connection/ruv_dm.h"
#include "environment/application_end.h"
#include "connection/remote_file.h"
#include "platform/debug_trace.h"
#include "platform/drive_path.h"
#include "platform/safe_path.h"
#include "products/aplikacja.h"

#include <QFileInfo>

namespace {

bool Online()
{
    return RuvDM && RuvDM->IsOnline();
}

} // namespace

// The product's list as the server has it now, and the update it belongs to.
TAplikacja *TDownloadManager::RereadCurrentFiles()
{
    TAplikacja *product = GetCurrentApplication();
    if (product) {
        product->CheckForUpdates();
        SaveInstallId(settings_.UpdateId);
    }
    return product;
}

bool TDownloadManager::HasMissingFiles()
{
    if (!Online() || IsDownloadLimitReached() || !GetCurrentApplication())
        return false;
    TAplikacja *product = RereadCurrentFiles();
    const std::vector<QString> folders = RuvDM->GetCacheFolders();
    for (TRemoteFile &file : product->FilesToUpdate) {
        if (ApplicationTerminating() || RuvDM->Aborted)
            continue;
        if (!file.IsDownloadedInAny(folders, false)) {
            file.SetDownloaded(false);
            return true;
        }
    }
    return false;
}

bool TDownloadManager::CheckFilesReady(bool attach)
{
    if (!Online() || !GetCurrentApplication())
        return false;
    TAplikacja *product = RereadCurrentFiles();
    if (product->FilesToUpdate.empty())
        return false;
    const bool ready = product->CanInstallUpdates() && AreRequiredBasesDownloaded();
    if (!attach || !ready)
        return ready;
    const std::vector<QString> folders = RuvDM->GetCacheFolders();
    for (TRemoteFile &file : product->FilesToUpdate) {
        const QString found = file.FindInFolders(folders);
        const QString path = found.isEmpty() ? file.GetLocalPath(product->ProductFolder + RuvDM->GetCacheFolderName())
                                             : found;
        file.SetLocalPath(path);
        if (found.isEmpty() && QFileInfo(path).isFile() && uint32_t(QFileInfo(path).size()) != 0)
            file.SetDownloaded(true);
    }
    return ready;
}

bool TDownloadManager::AreAllFilesDownloaded(bool withRequiredBases)
{
    if (!Online() || !GetCurrentApplication())
        return false;
    TAplikacja *product = RereadCurrentFiles();
    for (const TRemoteFile &file : product->FilesToUpdate) {
        if (!file.IsDownloaded()) {
            platform::OutputDebugString(QStringLiteral("pobrany - fail ") + file.Name);
            return false;
        }
    }
    if (!product->CanInstallUpdates() && !product->FilesToUpdate.empty())
        return false;
    return !withRequiredBases || AreRequiredBasesDownloaded();
}

bool TDownloadManager::HasFilesToUpdate()
{
    if (!Online() || !GetCurrentApplication())
        return false;
    return !RereadCurrentFiles()->FilesToUpdate.empty();
}

bool TDownloadManager::HasApplicationUpdate() const
{
    TAplikacja *product = GetCurrentApplication();
    return product && product->GetFileCopyCount() != 0;
}

// A name that would leave the folder names no file of it.
bool TDownloadManager::IsSystemFileMissing(const TRemoteFile &file) const
{
    if (!file.SystemFolder)
        return false;
    const QString folder = platform::SystemFolder();
    if (!QFileInfo(folder).isDir())
        return false;
    const auto path = platform::ResolveCaseInsensitive(folder, file.Name);
    return path && !QFileInfo::exists(*path);
}
