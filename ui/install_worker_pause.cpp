/*
 * Holds and releases the install worker through the download manager's single instance.
 */
#include "ui/install_worker_pause.h"

#include "install/download_manager.h"
#include "install/install_worker.h"

bool TInstallWorkerPause::Pause()
{
    TDownloadManager *manager = TDownloadManager::GetInstance();
    const TInstallThread *worker = manager->InstallWorker();
    // No worker, a finished one or one already suspended is left alone, and false tells the caller
    // that nothing is held to resume.
    if (!worker || worker->Finished() || worker->IsSuspended())
        return false;
    manager->SuspendInstallThread();
    return true;
}

void TInstallWorkerPause::Resume()
{
    TDownloadManager::GetInstance()->ResumeInstallThread(false);
}
