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
    // The counters put "[m/n]" behind the status text while each copy's MD5
    // is computed; they go back to "no check" whichever way the loop ends.
    RuvDM->Md5Total = int32_t(product->FilesToUpdate.size());
    bool missing = false;
    int32_t position = 0;
    for (TRemoteFile &file : product->FilesToUpdate) {
        RuvDM->Md5Index = ++position;
        if (ApplicationTerminating() || RuvDM->Aborted)
            continue;
        const bool found = file.IsDownloadedInAny(folders, false);
        file.SetDownloaded(found);
        if (!found) {
            missing = true;
            break;
        }
    }
    RuvDM->Md5Total = -1;
    RuvDM->Md5Index = -1;
    return missing;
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
