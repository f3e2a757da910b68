/*
 * Passes the update run's questions and orders on to two globals: the RuvDM connection object and
 * the download manager singleton. Methods that use RuvDM test it for null first, then do nothing
 * or return 0, false or an empty value. Methods that use the manager go through Manager() without
 * such a test. The only state the class keeps here is SendThread, the usage report thread.
 * Installing the downloaded files first routes the manager's status text to SetStatusText.
 */
#include "ui/update_operations.h"

#include "connection/ruv_dm.h"
#include "connection/usage_report.h"
#include "environment/last_update.h"
#include "environment/own_texts.h"
#include "environment/url_table.h"
#include "install/download_manager.h"
#include "install/install_worker.h"
#include "platform/debug_trace.h"
#include "products/aplikacja.h"
#include "ui/install_worker_pause.h"

namespace {

// Dereferenced without a null test, so every call through it needs the singleton to exist already.
TDownloadManager &Manager()
{
    return *TDownloadManager::GetInstance();
}

} // namespace

void TManagerUpdateOperations::OpenProductCheckLog()
{
    if (RuvDM)
        RuvDM->OpenProductCheckLog();
}

int TManagerUpdateOperations::FindInstalledProducts()
{
    // With no RuvDM, zero products count as found.
    return RuvDM ? RuvDM->FindInstalledProducts() : 0;
}

bool TManagerUpdateOperations::IsOnline()
{
    return RuvDM && RuvDM->IsOnline();
}

QString TManagerUpdateOperations::ClientId() const
{
    // The copy is taken unlocked, so the value is whatever ClientId holds at that moment.
    return RuvDM ? RuvDM->ClientId : QString();
}

// One report per run: a thread that exists has been started before.
void TManagerUpdateOperations::StartUsageReport(const QString &clientId)
{
    if (!RuvDM || SendThread)
        return;
    // The pointer is set before the thread runs, so a second call returns at the test above even
    // while the first report is still sending.
    SendThread = new TSendUsageThread(*RuvDM, clientId);
    SendThread->Resume();
}

QString TManagerUpdateOperations::StatusText() const
{
    return RuvDM ? RuvDM->StatusText() : QString();
}

QString TManagerUpdateOperations::TransferTrouble() const
{
    return RuvDM ? RuvDM->TransferTrouble() : QString();
}

void TManagerUpdateOperations::SetStatusText(const QString &text)
{
    if (RuvDM)
        RuvDM->SetStatusText(text);
}

void TManagerUpdateOperations::SetAborted()
{
    if (RuvDM)
        RuvDM->Aborted = true;
}

void TManagerUpdateOperations::RequestStop()
{
    if (RuvDM)
        RuvDM->StopRequested = true;
}

bool TManagerUpdateOperations::AreTreesBuilt() const
{
    // True only when both the files tree and the bases tree are ready; one still building, or no
    // RuvDM, gives false.
    return RuvDM && RuvDM->FilesTreeReady && RuvDM->BasesTreeReady;
}

void TManagerUpdateOperations::ClearTreesBuilt()
{
    if (!RuvDM)
        return;
    // Both flags drop together, so AreTreesBuilt stays false until both trees are marked ready
    // again.
    RuvDM->FilesTreeReady = false;
    RuvDM->BasesTreeReady = false;
}

// A connection that is up but whose server never answered looks online;
// only the missing settings tell.
QString TManagerUpdateOperations::ServerProblem() const
{
    if (!RuvDM)
        return {};
    // An empty result means no problem. Offline gives the update server base, ": " and the
    // no-network text. Online with settings loaded gives empty. Online without settings gives
    // UrlGeneral, ": " and the recorded failure for it, or the no-answer text when none was
    // recorded.
    if (!RuvDM->IsOnline())
        return UpdateServerBase() + QStringLiteral(": ") + EnglishText(EOwnText::NoNetwork);
    if (RuvDM->SettingsLoaded)
        return {};
    const QString failure = RuvDM->RequestFailure(UrlGeneral);
    return UrlGeneral + QStringLiteral(": ") + (failure.isEmpty() ? EnglishText(EOwnText::NoAnswer) : failure);
}

void TManagerUpdateOperations::LogLine(const QString &line)
{
    if (!RuvDM)
        return;
    // Saved after each line, so the line is on disk even if the run ends right after.
    RuvDM->Log(line);
    RuvDM->SaveLog();
}

QString TManagerUpdateOperations::ProgramLogPath() const
{
    return RuvDM ? RuvDM->ProgramLogPath() : QString();
}

QString TManagerUpdateOperations::ProgramFolder() const
{
    // Taken from the manager's executable directory, so it works without RuvDM.
    return TDownloadManager::GetExeDir();
}

void TManagerUpdateOperations::ReadServerSettings()
{
    Manager().ReadServerSettings();
}

bool TManagerUpdateOperations::GetNoDelay() const
{
    return Manager().GetNoDelay();
}

void TManagerUpdateOperations::FinishInstallation()
{
    Manager().FinishInstallation();
}

bool TManagerUpdateOperations::HasCurrentProduct() const
{
    return Manager().GetCurrentApplication() != nullptr;
}

bool TManagerUpdateOperations::HasApplicationUpdate() const
{
    return Manager().HasApplicationUpdate();
}

QStringList TManagerUpdateOperations::DownloadFailures() const
{
    // Job type 1 reads the manager's base failures. Any other type reads the current product's
    // failures, which are empty when there is no current product.
    if (Manager().JobType == 1)
        return Manager().BaseDownloadFailures;
    const TAplikacja *product = Manager().GetCurrentApplication();
    return product ? product->DownloadFailures : QStringList();
}

bool TManagerUpdateOperations::CheckFilesReady(bool attach)
{
    return Manager().CheckFilesReady(attach);
}

bool TManagerUpdateOperations::AreAllFilesDownloaded(bool withRequiredBases)
{
    return Manager().AreAllFilesDownloaded(withRequiredBases);
}

bool TManagerUpdateOperations::HasMissingFiles()
{
    return Manager().HasMissingFiles();
}

bool TManagerUpdateOperations::HasFilesToUpdate()
{
    return Manager().HasFilesToUpdate();
}

bool TManagerUpdateOperations::HasBasesToDownload() const
{
    return Manager().HasBasesToDownload();
}

bool TManagerUpdateOperations::IsAnyBaseDownloaded() const
{
    return Manager().IsAnyBaseDownloaded();
}

QStringList TManagerUpdateOperations::RequiredBasesNotDownloaded() const
{
    return Manager().RequiredBasesNotDownloaded();
}

int TManagerUpdateOperations::CheckInstalledBases()
{
    return Manager().CheckInstalledBases();
}

void TManagerUpdateOperations::VerifyBasesToInstall()
{
    Manager().VerifyBasesToInstall();
}

bool TManagerUpdateOperations::IsUpdatePending() const
{
    return Manager().IsUpdatePending();
}

void TManagerUpdateOperations::RecordLastUpdate()
{
    Manager().RecordLastUpdate();
}

void TManagerUpdateOperations::RemoveBasesToInstall()
{
    Manager().RemoveBasesToInstall();
}

void TManagerUpdateOperations::DeleteLastUpdate()
{
    ::DeleteLastUpdate();
}

void TManagerUpdateOperations::SetProgressBars(ProgressBarView *mainBar)
{
    // Only the main bar is handed over; the manager's second bar slot gets nullptr.
    Manager().SetProgressBars(mainBar, nullptr);
}

void TManagerUpdateOperations::ComputeTotals(int32_t jobType)
{
    Manager().ComputeTotals(jobType);
}

TInstallResult TManagerUpdateOperations::InstallDownloadedFiles()
{
    // Set before installing, so status lines written during the install reach RuvDM through
    // SetStatusText. They are dropped when RuvDM is null.
    Manager().SetStatusTextControl([this](const QString &text) { SetStatusText(text); });
    return Manager().InstallDownloadedFiles();
}

TInstallResult TManagerUpdateOperations::InstallDownloadedBases()
{
    return Manager().InstallDownloadedBases();
}

void TManagerUpdateOperations::CancelFileOperations()
{
    Manager().GetFileOp().CancelArchive();
}

bool TManagerUpdateOperations::IsDownloadOver() const
{
    return Manager().IsDownloadOver();
}

void TManagerUpdateOperations::SetPhase(int32_t phase)
{
    Manager().SetPhase(phase);
}

int32_t TManagerUpdateOperations::JobType() const
{
    return Manager().JobType;
}

bool TManagerUpdateOperations::IsWorkerRunning() const
{
    const TInstallThread *worker = Manager().InstallWorker();
    // No worker, or one that has finished, counts as not running.
    return worker && !worker->Finished();
}

bool TManagerUpdateOperations::IsBasesJobRunning() const
{
    const TInstallThread *worker = Manager().InstallWorker();
    // Only a worker that is still running and in mode 2 counts.
    return worker && !worker->Finished() && worker->GetMode() == 2;
}

bool TManagerUpdateOperations::PauseWorker()
{
    // A temporary TInstallWorkerPause does the pausing, and its result is returned.
    return TInstallWorkerPause().Pause();
}

void TManagerUpdateOperations::ResumeWorker()
{
    TInstallWorkerPause().Resume();
}

// The manager frees the cancelled worker when it ends; the slot goes back now
// so that the server counts no download that will not finish.
void TManagerUpdateOperations::CancelWorker()
{
    if (TInstallThread *worker = Manager().InstallWorker())
        worker->Cancel();
    // The slot is released even when no worker exists to cancel.
    Manager().ReleaseDownloadSlot();
}
