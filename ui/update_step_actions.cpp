#include "ui/update_step_machine.h"

#include "environment/shown_words.h"
#include "ui/start_form_dialogs.h"
#include "ui/start_form_view.h"
#include "ui/update_operations.h"

void TUpdateStepMachine::DiscoverProducts()
{
    ops_.OpenProductCheckLog();
    const int found = ops_.FindInstalledProducts();
    ops_.FinishInstallation();
    if (found > 0)
        SetStepDone(EUpdateStep::DiscoverProducts);
    else
        ReportRunProblem(EnglishText(EOwnText::NoProduct).arg(ops_.ProgramFolder()),
                         ShownText(EOwnText::NoProduct).arg(ops_.ProgramFolder()));
}

// The usage report goes once per run, at the first visit with a connection:
// the flag set here keeps later passes away.
void TUpdateStepMachine::CheckServer()
{
    Status(163);
    Balloon(163);
    PostAliveMessage();
    const bool online = ops_.IsOnline();
    const QString clientId = ops_.ClientId();
    if (online && !clientId.isEmpty() && clientId != QStringLiteral("XXXXX"))
        ops_.StartUsageReport(clientId);
    if (online) {
        SetStepDone(EUpdateStep::CheckServer);
        ops_.ReadServerSettings();
        ops_.FinishInstallation();
    }
    if (const QString problem = ops_.ServerProblem(); !problem.isEmpty())
        ReportRunProblem(problem, ShownServerProblem(problem));
    if (ops_.GetNoDelay())
        PostRunMessage();
    ops_.FinishInstallation();
    view_.StartBanners();
    if (view_.IsWindowNormal())
        view_.ShowBannerPage(false);
    view_.LockInterface(false);
}

void TUpdateStepMachine::CheckFilesToInstall()
{
    if (ops_.HasCurrentProduct()) {
        ShowProgress(true);
        Status(166);
    }
    Pump();
    SetStepDone(EUpdateStep::CheckFilesToInstall);
}

void TUpdateStepMachine::InstallFiles()
{
    Status(166);
    Pump();
    HandTheBar();
    Balloon(142);
    SetTimer(EFormTimer::ProgressBarTimer, true);
    ops_.ComputeTotals(0);
    PostLockMessage();
    const TInstallResult result = ops_.InstallDownloadedFiles();
    AddInstallResult(result);
    SetStepDone(EUpdateStep::InstallFiles);
    // A file that would not go in (a refused path, a folder in its place)
    // fails again at once: the passes do not lead back to it, as after a
    // step that threw, so the run reaches its end and says what failed.
    if (!result.failed.isEmpty())
        FInstallFailed = true;
    view_.ShowFilesLeft();
    RefreshState(false);
    SetTimer(EFormTimer::ProgressBarTimer, false);
    // Said at the end of the run when nothing of the program is left to
    // update, and also when a file failed: a failure is never kept quiet.
    if (!ops_.HasApplicationUpdate() || !result.failed.isEmpty())
        FSomethingInstalled = true;
}

void TUpdateStepMachine::CheckBasesToInstall()
{
    ShowProgress(true);
    Status(167);
    Pump();
    SetStepDone(EUpdateStep::CheckBasesToInstall);
}

void TUpdateStepMachine::InstallBases()
{
    Status(167);
    Balloon(167);
    SetTimer(EFormTimer::ProgressBarTimer, true);
    HandTheBar();
    ShowProgressAs(EUpdateStep::CheckBases, true);
    ops_.ComputeTotals(1);
    ShowProgress(true);
    PostLockMessage();
    AddInstallResult(ops_.InstallDownloadedBases());
    PostUnlockMessage();
    FTreesBuilt = false;
    RefreshState(true);
    SetStepDone(EUpdateStep::InstallBases);
    SetTimer(EFormTimer::ProgressBarTimer, false);
    FSomethingInstalled = true;
}

void TUpdateStepMachine::CheckFilesToDownload()
{
    ShowProgress(true);
    Status(144);
    Balloon(164);
    ops_.CheckFilesReady(false);
    if (!ops_.AreAllFilesDownloaded(false) && ops_.HasMissingFiles()) {
        StartDownload(0);
        return;
    }
    SetStepDone(EUpdateStep::CheckFilesToDownload);
    PostRunMessage();
}

// A running progress timer means a download the download button started.
void TUpdateStepMachine::CheckBasesToDownload()
{
    Status(165);
    Balloon(165);
    if (ops_.HasBasesToDownload() && !IsTimerOn(EFormTimer::ProgressBarTimer)) {
        StartDownload(1);
        return;
    }
    SetStepDone(EUpdateStep::CheckBasesToDownload);
}

void TUpdateStepMachine::CheckBases()
{
    Trace(QStringLiteral("asBazyCheck"));
    if (ops_.CheckInstalledBases() >= 0) {
        SetStepDone(EUpdateStep::CheckBases);
        ShowProgress(true);
        ops_.VerifyBasesToInstall();
    }
    if (!ops_.HasCurrentProduct()) {
        SetStepDone(EUpdateStep::CheckBases);
        FEndMessageShown = true;
    }
}

void TUpdateStepMachine::BuildFileTree()
{
    ShowProgress(true);
    view_.BuildFilesTree();
    SetStepDone(EUpdateStep::BuildFileTree);
}

void TUpdateStepMachine::BuildBaseTree()
{
    view_.BuildBasesTree();
    view_.ShowUpdateTree();
    SetStepDone(EUpdateStep::BuildBaseTree);
}

// The tick ends here; the download manager sets BeginTimer going again
// when the job's worker is freed, and the machine takes the job up.
void TUpdateStepMachine::StartDownload(int32_t jobType)
{
    // A tick that comes while a job still runs starts no second one; the
    // machine rests until that job is taken up.
    if (ops_.IsWorkerRunning()) {
        SetTimer(EFormTimer::BeginTimer, false);
        FStepBusy = false;
        return;
    }
    view_.LockInterface(false);
    ShowProgress(true);
    // A download tried again after its server could not be reached keeps
    // saying so until bytes flow, rather than that it checks its files.
    if (const QString trouble = ops_.TransferTrouble(); !trouble.isEmpty()) {
        ops_.SetStatusText(trouble);
        view_.SetProgressText(trouble);
    }
    SetTimer(EFormTimer::ProgressBarTimer, true);
    HandTheBar();
    SetTimer(EFormTimer::BeginTimer, false);
    ops_.DeleteLastUpdate();
    view_.StartDownloadWindow(jobType);
    FStepBusy = false;
}
