// The two timers that wait for the drawing engine to close (IcadRunTimerTimer,
// TimerCheckAccessTimer): each offers what waits only once the step machine
// has come to rest, and a silent run ends only after the end box of what it
// installed.
#include "ui/update_step_machine.h"

#include "ui/start_form_dialogs.h"
#include "ui/start_form_view.h"
#include "ui/update_operations.h"
#include "ui/process_end.h"

// Visible runs: once the engine has closed, updates that wait are offered,
// but only to a run at rest. A pass on its way with the window on screen
// installs them through its own steps (the agreement, step 3, the end box):
// a question of the watch beside it would ask twice, and its No would end
// the run in the middle of its pass. A minimised window holds the passes
// back, so the watch raises it and asks as before.
void TUpdateStepMachine::IcadRunTimerTimer()
{
    if (IsSilent()) {
        SetTimer(EFormTimer::IcadRunTimer, false);
        return;
    }
    if (FEngineTimerBusy || IsEngineRunning())
        return;
    if (FStepBusy || (IsTimerOn(EFormTimer::BeginTimer) && view_.IsWindowNormal()))
        return;
    FEngineTimerBusy = true;
    view_.HideCloseIcadText();
    if (!ops_.IsWorkerRunning() && FilesWaitToInstall() && !dialogs_.IsMessageFormVisible()) {
        RaiseAndRefresh();
        const EAnswer install = AskToInstall();
        // The dialog was busy with the run's own question: a later tick asks.
        if (install == EAnswer::NotAsked) {
            FEngineTimerBusy = false;
            return;
        }
        SetTimer(EFormTimer::IcadRunTimer, false);
        if (install == EAnswer::Yes) {
            view_.ClickDownloadButton();
        } else {
            ops_.RecordLastUpdate();
            ops_.SetAborted();
            process_.Terminate();
        }
    }
    FEngineTimerBusy = false;
}

// Silent runs: once the engine has closed, the run either offers what waits
// or ends, leaving a download under way held for the next start. What waits
// is offered here only once the step machine has come to rest: on its way
// through a pass it raises the window and asks by itself, and it ends the
// pass with the end box that says what went in; the run does not end before
// that box has been shown.
void TUpdateStepMachine::TimerCheckAccessTimer()
{
    if (FEngineTimerBusy || IsEngineRunning())
        return;
    const bool workerWasRunning = ops_.IsWorkerRunning();
    if (!workerWasRunning && (FilesWaitToInstall() ? IsPassUnderWay() : IsEndBoxDue()))
        return;
    FEngineTimerBusy = true;
    view_.HideCloseIcadText();
    if (workerWasRunning)
        ops_.PauseWorker();
    if (!workerWasRunning && FilesWaitToInstall()) {
        if (!dialogs_.IsMessageFormVisible()) {
            RefreshState(true);
            view_.RestoreFromTray();
            const EAnswer install = AskToInstall();
            if (install == EAnswer::Yes) {
                SetTimer(EFormTimer::TimerCheckAccess, false);
                view_.ClickDownloadButton();
            } else if (install == EAnswer::No && IsSilent()) {
                ops_.SetAborted();
                SetTimer(EFormTimer::TimerCheckAccess, false);
                process_.Terminate();
            }
        }
    } else if (IsSilent()) {
        ops_.RecordLastUpdate();
        ops_.SetAborted();
        SetTimer(EFormTimer::TimerCheckAccess, false);
        process_.Terminate();
    }
    FEngineTimerBusy = false;
}

// A tick, or the download button's work, is in progress, or the machine
// goes on with its pass.
bool TUpdateStepMachine::IsPassUnderWay() const
{
    return FStepBusy || IsTimerOn(EFormTimer::BeginTimer);
}

// Something was installed (or failed) in this run and the end box that says
// so is still to come, or is on the screen now.
bool TUpdateStepMachine::IsEndBoxDue() const
{
    return FStepBusy || (FSomethingInstalled && IsTimerOn(EFormTimer::BeginTimer));
}

bool TUpdateStepMachine::FilesWaitToInstall() const
{
    return ops_.IsUpdatePending() && ops_.AreAllFilesDownloaded(true);
}

void TUpdateStepMachine::RaiseAndRefresh()
{
    view_.RestoreFromTray();
    RefreshState(true);
}
