// The job state, the worker's start, hold, resume, restart and freeing, the download lists and the
// databases body, the totals and the overall percent, the progress bars and the message list.
#include "connection/range_download.h"
#include "connection/remote_base.h"
#include "connection/ruv_dm.h"
#include "install/download_manager.h"
#include "install/install_worker.h"
#include "install/progress_bar_view.h"
#include "install/main_thread_call.h"
#include "products/aplikacja.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

void TDownloadManager::SetJobDone(bool done, int32_t jobType)
{
    // The type is stored before the done flag, and a done flag of true also gives the download
    // slot back.
    JobType = jobType;
    SetJobDone(done);
}

void TDownloadManager::ResetJobState()
{
    // UnpackItemsTotal and UnpackItemsDone are left as they are; ComputeTotals sets the former.
    jobDone_ = false;
    BaseBytesTotal = 0;
    FileTotal = 0;
    Unpacking = false;
    if (RuvDM) {
        RuvDM->Percent = 0;
        RuvDM->TotalPercent = 0;
    }
}

void TDownloadManager::SetProgressBars(ProgressBarView *mainBar, ProgressBarView *secondBar)
{
    mainBar_ = mainBar;
    secondBar_ = secondBar;
    // Both bars start at 0; a null one is skipped.
    for (ProgressBarView *bar : {mainBar_, secondBar_}) {
        if (bar)
            bar->SetValue(0);
    }
}

// A worker's position is drawn by the main thread, on the bar it has then.
void TDownloadManager::SetBarPosition(bool mainBar, int percent)
{
    if (!IsMainThread()) {
        // The posted call goes through instance_, so a manager freed before it runs draws nothing.
        PostToMainThread([mainBar, percent] {
            if (instance_)
                instance_->SetBarPosition(mainBar, percent);
        });
    } else if (ProgressBarView *bar = mainBar ? mainBar_ : secondBar_) {
        bar->SetValue(percent);
    }
}

void TDownloadManager::StartJob(int32_t mode)
{
    // A second start while a worker exists, even a finished one, is ignored; DeleteWorker must run
    // first.
    if (worker_)
        return;
    worker_ = std::make_unique<TInstallThread>();
    // Mode 1 makes a files job; any other value, such as the 2 from StartBasesJob, makes a bases
    // job.
    if (mode == 1)
        worker_->SetFilesMode(true);
    else
        worker_->SetBasesMode(true);
    worker_->Resume();
}

bool TDownloadManager::IsInstallThreadFinished() const
{
    return worker_ && worker_->Finished();
}

// A worker that finished on its own leaves the stop flag clear for the
// downloads of the main thread; one cancelled while it ran leaves it set.
void TDownloadManager::DeleteWorker()
{
    if (!worker_)
        return;
    // Read before Cancel and the reset, so the stop flag is cleared only for a worker that had
    // ended on its own.
    const bool finished = worker_->Finished();
    worker_->Cancel();
    worker_.reset();
    if (finished && RuvDM)
        RuvDM->StopRequested = false;
}

void TDownloadManager::FinishInstallThread()
{
    DeleteWorker();
    if (resumeTimer_)
        resumeTimer_();
}

void TDownloadManager::SuspendInstallThread()
{
    if (worker_)
        worker_->Suspend();
}

void TDownloadManager::ResumeInstallThread(bool restart)
{
    // An unfinished worker resumes with the stop flag cleared; a finished one restarts in its own
    // mode only on a restart, and a restart with no worker starts a bases job.
    if (worker_ && !worker_->Finished()) {
        if (RuvDM)
            RuvDM->StopRequested = false;
        worker_->Resume();
    } else if (worker_ && restart) {
        // The mode is read before DeleteWorker frees the worker.
        const int32_t mode = worker_->GetMode();
        DeleteWorker();
        StartJob(mode);
        if (installTimerStarter_)
            installTimerStarter_();
    } else if (!worker_ && restart) {
        StartBasesJob();
    }
}

void TDownloadManager::PrepareDownloadList(int32_t jobType)
{
    // Both totals are zeroed before the module test, so a missing module leaves them at 0.
    BaseBytesTotal = 0;
    FileTotal = 0;
    if (!RuvDM)
        return;
    // Job type 0 sums the program files of every product; any other type sums the databases.
    if (jobType == 0) {
        RuvDM->Log(QStringLiteral("PLIKI DO POBRANIA"));
        uint32_t total = 0;
        for (const auto &product : RuvDM->Products) {
            for (TRemoteFile &file : product->FilesToUpdate) {
                // Every listed file starts the job marked as not downloaded.
                file.SetDownloaded(false);
                total += uint32_t(file.RemoteSize);
                RuvDM->Log(file.Name);
            }
        }
        FileTotal = total;
        RuvDM->JobBytesTotal = total;
        return;
    }
    RuvDM->Log(QStringLiteral("BAZY DO POBRANIA"));
    uint32_t total = 0;
    for (const auto &base : RuvDM->RemoteBases) {
        // Choice 2 is left out, as DownloadBases skips it, so the total covers only what the job
        // downloads.
        if (base->InstallChoice == 2)
            continue;
        total += uint32_t(base->OriginalSize);
        RuvDM->Log(base->GetDisplayName());
    }
    BaseBytesTotal = total;
    RuvDM->JobBytesTotal = total;
}

// The list is the module's; the main thread leaves it alone while a job runs.
void TDownloadManager::DownloadBases(const std::function<bool()> &passGate)
{
    // Cleared first, so the list holds only this job's failures, even when the module is missing.
    BaseDownloadFailures.clear();
    if (!RuvDM || RuvDM->RemoteBases.empty())
        return;
    uint32_t bytesDone = 0;
    for (const auto &base : RuvDM->RemoteBases) {
        // Tested before each base; an early return skips the final 100 on the bar and the
        // ProgressKind reset.
        if (RuvDM->StopRequested || (passGate && !passGate()))
            return;
        if (RuvDM->OnProgress)
            RuvDM->OnProgress(0);
        // The item percent is zeroed even for a base that is then skipped.
        RuvDM->Percent = 0;
        if (base->InstallChoice == 2)
            continue;
        DownloadBase(*base, bytesDone);
    }
    SetBarPosition(true, 100);
    RuvDM->ProgressKind = 0;
}

// The download may move the record's folder; the installation wants it back.
void TDownloadManager::DownloadBase(TRemoteBase &base, uint32_t &bytesDone)
{
    RuvDM->Log(QStringLiteral(" pobieram "));
    RuvDM->Log(QStringLiteral(" %1").arg(base.Name));
    RuvDM->ItemSize = base.OriginalSize;
    const QString folder = base.Dir;
    const QString shown = base.ShownName();
    // A base already in any cache folder is not downloaded again, yet its bytes still count toward
    // JobBytesDone.
    if (!IsBaseDownloaded(base)) {
        RuvDM->SayWaitingFor(shown);
        base.DownloadWithIni(RuvDM->CacheFolder);
        if (!base.IsDownloaded())
            BaseDownloadFailures.append(DownloadFailureText(shown, base.DownloadFailure(), RuvDM->StopRequested));
    }
    RuvDM->Percent = 100;
    // The size is added even after a failed download, so the overall percent keeps moving.
    bytesDone += uint32_t(base.OriginalSize);
    RuvDM->JobBytesDone = bytesDone;
    base.Dir = folder;
}

bool TDownloadManager::IsBaseDownloaded(TRemoteBase &base) const
{
    return RuvDM && base.IsDownloadedInAny(RuvDM->GetCacheFolders(), false);
}

bool TDownloadManager::IsBaseDownloadValid(TRemoteBase &base) const
{
    if (!RuvDM)
        return false;
    const QString path = base.FindInFolders(RuvDM->GetCacheFolders());
    if (path.isEmpty())
        return false;
    const qint64 size = QFileInfo(path).size();
    // Valid means found in a cache folder, non-empty, exactly Size bytes and passing the record's
    // own check; a wrong size means Verify is never called.
    return size > 0 && size == base.Size && base.Verify(path);
}

void TDownloadManager::ComputeTotals(int32_t jobType)
{
    if (jobType == 0) {
        // For files, FileTotal becomes a count of files, replacing the byte total that
        // PrepareDownloadList set.
        if (const TAplikacja *product = GetCurrentApplication())
            FileTotal = uint32_t(product->FilesToUpdate.size());
        return;
    }
    UnpackItemsTotal = 0;
    if (!RuvDM)
        return;
    int32_t total = 0;
    for (const auto &base : RuvDM->RemoteBases) {
        // Only bases that pass validation add their archive item counts; with no counter set, the
        // total stays 0.
        if (base->InstallChoice == 2 || !IsBaseDownloadValid(*base))
            continue;
        if (ArchiveItemCount)
            total += ArchiveItemCount(base->FindInFolders(RuvDM->GetCacheFolders()));
    }
    UnpackItemsTotal = total;
}

namespace {

uint8_t Percent(double value)
{
    // Clamped before the conversion, so values above 100 or below 0 never wrap.
    return uint8_t(std::clamp(value, 0.0, 100.0));
}

} // namespace

// Every formula is guarded against a zero total by the test before it.
void TDownloadManager::UpdateProgress(bool fileCountMode)
{
    if (!RuvDM)
        return;
    const uint32_t current = RuvDM->Percent;
    if (fileCountMode) {
        // E.g. Percent 3 and FileTotal 12 give 3*100/12 = 25.
        if (current != 0 && FileTotal != 0)
            RuvDM->TotalPercent = Percent(double(current) * 100 / FileTotal);
    } else if (Unpacking) {
        const auto [item, count] = ArchiveProgress ? ArchiveProgress() : std::pair<int32_t, int32_t>(0, 0);
        // A zero count means no archive is being unpacked; nothing is written then.
        if (count == 0 || UnpackItemsTotal == 0)
            return;
        // Items of earlier archives plus the current item, over all items: 40 done, item 10 and a
        // total of 200 give 25.
        RuvDM->TotalPercent = Percent(double(item + UnpackItemsDone) * 100 / UnpackItemsTotal);
    } else {
        // A finished item (100) or no totals at all leaves the percent as it was.
        if (current == 100 || (BaseBytesTotal == 0 && FileTotal == 0))
            return;
        // Bytes of the finished items plus the current item's share: JobBytesDone 1000, ItemSize
        // 400 and Percent 50 give 1200, which over a total of 2000 is 60.
        const double done = double(RuvDM->JobBytesDone) + double(RuvDM->ItemSize) * current * 0.01;
        // The databases' byte total is used when set, else FileTotal.
        const uint32_t total = BaseBytesTotal != 0 ? BaseBytesTotal.load() : FileTotal.load();
        RuvDM->TotalPercent = Percent(done * 100 / total);
    }
    // Events are processed only on the main thread, so posted bar positions and repaints are
    // handled while this is called repeatedly.
    if (IsMainThread() && QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void TDownloadManager::ShowMessages()
{
    // Without a dialog installed, nothing is shown.
    if (messageListDialog_)
        messageListDialog_(messages_);
}
