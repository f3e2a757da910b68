// NextStep, with the questions before installing (text 121, the agreement). A declined install is
// not offered again in the same pass. A refused agreement is said in the status and over the tree
// (text 157) and logged until it is accepted at a later pass. A question that finds the message
// dialog on screen with another one is not answered (EAnswer::NotAsked): the step changes nothing
// and asks again at a later tick; the engine watch likewise.
#include "ui/update_step_machine.h"

#include "ui/engine_probe.h"
#include "ui/start_form_dialogs.h"
#include "ui/start_form_view.h"
#include "ui/update_operations.h"

EUpdateStep TUpdateStepMachine::NextStep()
{
    switch (FUpdateStep) {
    case EUpdateStep::DiscoverProducts:
        return EUpdateStep::CheckServer;
    case EUpdateStep::CheckServer:
        // Without a connection the run rests here until the program closes.
        if (!ops_.IsOnline()) {
            SetTimer(EFormTimer::BeginTimer, false);
            view_.HideFilesIndicator();
        }
        return EUpdateStep::CheckBases;
    case EUpdateStep::CheckFilesToInstall:
        return LeaveCheckFilesToInstall();
    case EUpdateStep::InstallFiles:
        return EUpdateStep::CheckBasesToInstall;
    case EUpdateStep::CheckBasesToInstall:
        return LeaveCheckBasesToInstall();
    case EUpdateStep::InstallBases:
        ShowProgressAs(EUpdateStep::Idle, true);
        Pump();
        return EUpdateStep::CheckFilesToDownload;
    case EUpdateStep::CheckFilesToDownload:
        return LeaveCheckFilesToDownload();
    case EUpdateStep::CheckBasesToDownload:
        return LeaveCheckBasesToDownload();
    case EUpdateStep::CheckBases:
        return EUpdateStep::BuildFileTree;
    case EUpdateStep::BuildFileTree:
        if (!ops_.IsWorkerRunning())
            view_.SetMainProgressBarVisible(false);
        return EUpdateStep::BuildBaseTree;
    case EUpdateStep::BuildBaseTree:
        return LeaveBuildBaseTree();
    default:
        return EUpdateStep::Idle;
    }
}

EUpdateStep TUpdateStepMachine::LeaveCheckFilesToInstall()
{
    if (IsEngineRunning() || !ops_.AreAllFilesDownloaded(true) || !ops_.CheckFilesReady(false)) {
        SetStepDone(EUpdateStep::InstallFiles);
        return EUpdateStep::CheckBasesToInstall;
    }
    EUpdateStep next = EUpdateStep::Idle;
    if (IsEngineRunning()) {
        SetStepDone(EUpdateStep::InstallFiles);
        next = EUpdateStep::CheckBasesToInstall;
    } else if (IsSilent() && !view_.IsWindowNormal()) {
        RaiseToAskFiles();
        FFilesQuestionDue = true;
    }
    // Still minimised: the passes repeat until the user restores the window.
    if (!view_.IsWindowNormal())
        return next;
    // A question that found the dialog busy with another is asked again at
    // a later tick, from this same step.
    if (FFilesQuestionDue) {
        const EAnswer install = AskToInstall();
        if (install == EAnswer::NotAsked)
            return EUpdateStep::CheckFilesToInstall;
        FFilesQuestionDue = false;
        if (install == EAnswer::No) {
            FInstallDeclined = true;
            PostUnlockMessage();
            SetStepDone({EUpdateStep::InstallFiles, EUpdateStep::InstallBases, EUpdateStep::CheckBasesToInstall});
            PostRunMessage();
            return EUpdateStep::CheckFilesToDownload;
        }
    }
    switch (dialogs_.AskAgreement(Text(127), Text(0))) {
    case EAnswer::Yes:
        ClearAgreementRefused();
        view_.LockInterface(false);
        ShowProgress(true);
        return EUpdateStep::InstallFiles;
    case EAnswer::NotAsked:
        return EUpdateStep::CheckFilesToInstall;
    case EAnswer::No:
        ReportAgreementRefused();
        // Nobody can accept it in a run without a window: asking again at
        // the next pass would refuse it again, for good.
        if (FUnattended)
            ReportRunProblem(Text(158), Text(158));
        break;
    }
    SetStepDone({EUpdateStep::InstallFiles, EUpdateStep::CheckBasesToInstall, EUpdateStep::InstallBases,
                 EUpdateStep::CheckFilesToDownload, EUpdateStep::CheckBasesToDownload});
    return EUpdateStep::Idle;
}

void TUpdateStepMachine::RaiseToAskFiles()
{
    PostLockMessage();
    Pump();
    view_.RestoreFromTray();
    RefreshState(true);
    view_.ShowBannerPage(false);
    Pump();
    PostHideMessage();
    view_.BringToFront();
    Pump();
}

EAnswer TUpdateStepMachine::AskToInstall()
{
    return dialogs_.AskQuestion(Text(121), Text(0), true);
}

EUpdateStep TUpdateStepMachine::LeaveCheckBasesToInstall()
{
    if (IsEngineRunning() || !ops_.IsAnyBaseDownloaded()) {
        SetStepDone(EUpdateStep::InstallBases);
        PostRunMessage();
        return EUpdateStep::CheckFilesToDownload;
    }
    EUpdateStep next = EUpdateStep::InstallBases;
    if (IsEngineRunning()) {
        SetStepDone(EUpdateStep::InstallBases);
        PostRunMessage();
        next = EUpdateStep::CheckFilesToDownload;
    } else {
        view_.LockInterface(false);
        ShowProgress(true);
    }
    if (!FBasesQuestionDue && (!IsSilent() || view_.IsWindowNormal()))
        return next;
    if (!FBasesQuestionDue) {
        RaiseToAskBases();
        if (IsEngineRunning())
            return next;
        PostLockMessage();
        FBasesQuestionDue = true;
    }
    const EAnswer install = AskToInstall();
    if (install == EAnswer::NotAsked)
        return EUpdateStep::CheckBasesToInstall;
    FBasesQuestionDue = false;
    if (install == EAnswer::Yes)
        return next;
    PostUnlockMessage();
    SetStepDone(EUpdateStep::InstallBases);
    PostRunMessage();
    return EUpdateStep::CheckFilesToDownload;
}

void TUpdateStepMachine::RaiseToAskBases()
{
    view_.RestoreFromTray();
    RefreshState(true);
    view_.BringToFront();
    PostHideMessage();
}

EUpdateStep TUpdateStepMachine::LeaveCheckFilesToDownload()
{
    EUpdateStep next = EUpdateStep::CheckBasesToDownload;
    const bool filesWait = !FInstallDeclined && !FInstallFailed && !IsEngineRunning() && ops_.AreAllFilesDownloaded(true)
                           && ops_.CheckFilesReady(false);
    if (FReturnToInstall || filesWait) {
        SetStepDone({EUpdateStep::CheckFilesToInstall, EUpdateStep::InstallFiles}, false);
        FReturnToInstall = false;
        next = EUpdateStep::CheckFilesToInstall;
    }
    ops_.FinishInstallation();
    return next;
}

EUpdateStep TUpdateStepMachine::LeaveCheckBasesToDownload()
{
    if (FReturnToInstall) {
        SetStepDone({EUpdateStep::CheckBasesToInstall, EUpdateStep::InstallBases}, false);
        FReturnToInstall = false;
        return EUpdateStep::CheckFilesToInstall;
    }
    SetStepDone({EUpdateStep::CheckBasesToInstall, EUpdateStep::InstallBases, EUpdateStep::CheckInstallers,
                 EUpdateStep::DownloadInstaller, EUpdateStep::RunInstaller});
    return EUpdateStep::Idle;
}

EUpdateStep TUpdateStepMachine::LeaveBuildBaseTree()
{
    if (ops_.HasFilesToUpdate())
        view_.SetMainProgressBarVisible(true);
    if (!ops_.HasMissingFiles())
        return EUpdateStep::CheckFilesToInstall;
    SetStepDone({EUpdateStep::InstallFiles, EUpdateStep::CheckFilesToInstall});
    return EUpdateStep::CheckBasesToInstall;
}
