#include "install/download_manager.h"

#include "platform/file_version.h"
#include "platform/safe_path.h"

#include <QFileInfo>

TDownloadManager *TDownloadManager::instance_ = nullptr;

TDownloadManager *TDownloadManager::GetInstance()
{
    if (!instance_)
        instance_ = new TDownloadManager();
    return instance_;
}

void TDownloadManager::FreeInstance()
{
    delete instance_;
    instance_ = nullptr;
}

QString TDownloadManager::GetExeDir()
{
    return platform::WithTrailingSlash(QFileInfo(GetOwnModuleFileName()).absolutePath());
}

TDownloadManager::TDownloadManager() = default;

// The end of a run is where the last-update date is recorded (nothing left
// to install: SaveLastUpdate) or cleared (updates still waiting:
// DeleteLastUpdate). That decision needs the run's pending installs, which
// this object does not keep yet, so for now it leaves the date alone.
TDownloadManager::~TDownloadManager() = default;
