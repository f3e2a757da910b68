// The close routine CloseProgram and ExitTimerTimer (exit code 1). The worker
// is held at its pause gate, never suspended. Every close of the main window
// goes through CloseProgram: the user's own (the title bar's x, the Exit
// button, the window manager's close such as Alt+F4) asks what closing costs
// at that step, and the x stays enabled while the window is busy; one nobody
// can answer (the tray menu's exit, another program's close message, Ctrl-C
// and SIGTERM) leaves without questions, letting an install under way finish
// first. A question that the end of the application closed counts as
// unanswered.
#include "ui/update_step_machine.h"

#include "ui/process_end.h"
#include "ui/start_form_dialogs.h"
#include "ui/start_form_view.h"
#include "ui/update_operations.h"

void TUpdateStepMachine::CloseProgram(ECloseRequest request)
{
    if (request == ECloseRequest::AtWindow)
        AskAndClose();
    else
        LeaveUnasked(request == ECloseRequest::Interrupted);
}

// Runs once; a second click while a question is open does nothing. A close
// inside a tick stops the machine through FClosing and BeginTimer, and the
// tick ends the process once the application terminates. A question that
// the end of the application closed was not answered: nothing is taken back
// then, the run is over anyway.
void TUpdateStepMachine::AskAndClose()
{
    if (FCloseRequested)
        return;
    FCloseRequested = true;
    if (IsTimerOn(EFormTimer::BeginTimer)) {
        SetTimer(EFormTimer::BeginTimer, false);
        FClosing = true;
    }
    if (FUpdateStep == EUpdateStep::InstallFiles || FUpdateStep == EUpdateStep::InstallBases) {
        // Unanswered counts as staying: the close can be asked for again.
        if (dialogs_.AskQuestion(Text(137), Text(0), true) != EAnswer::Yes) {
            if (process_.IsTerminating())
                return;
            FCloseRequested = false;
            GoOnAfterDeclinedClose();
            return;
        }
        ops_.CancelFileOperations();
        process_.EndProcess(1);
        return;
    }
    const bool basesJob = ops_.IsBasesJobRunning();
    const bool workerHeld = ops_.IsWorkerRunning() && ops_.PauseWorker();
    const bool leave = FEndMessageShown || view_.IsNothingToShowVisible()
                       || dialogs_.AskQuestion(Text(123), Text(0), true) == EAnswer::Yes;
    if (!leave) {
        if (process_.IsTerminating())
            return;
        GoOnAfterDeclinedClose();
        if (workerHeld && ops_.IsWorkerRunning())
            ops_.ResumeWorker();
        FCloseRequested = false;
        return;
    }
    LeaveProgram(basesJob);
}

// As the tray menu's exit leaves: no question, and nothing stopped here. An
// install under way finishes before the event loop ends, and the end of the
// run stops a download worker and gives its slot back to the server.
void TUpdateStepMachine::LeaveUnasked(bool interrupted)
{
    if (interrupted)
        FStoppedFromOutside = true;
    // A run nobody watches says how it ended, also when a signal stops it;
    // once its summary is out it has nothing more to say.
    if (interrupted && FUnattended && !FCloseRequested) {
        SetTimer(EFormTimer::BeginTimer, false);
        view_.CloseMainWindow();
        EndRunSaying(1, QStringLiteral("interrupted"));
        return;
    }
    view_.HideTrayIcon();
    view_.CloseMainWindow();
    process_.Terminate();
}

void TUpdateStepMachine::GoOnAfterDeclinedClose()
{
    if (!FClosing)
        return;
    FClosing = false;
    SetTimer(EFormTimer::BeginTimer, true);
}

// The design programs are let go first; a databases download may be kept
// for the next start.
void TUpdateStepMachine::LeaveProgram(bool afterBasesJob)
{
    PostRunMessage();
    ops_.CancelFileOperations();
    if (afterBasesJob && dialogs_.AskQuestion(Text(124), Text(0), true) == EAnswer::No)
        ops_.RemoveBasesToInstall();
    ops_.RequestStop();
    if (ops_.IsWorkerRunning())
        ops_.CancelWorker();
    view_.HideTrayIcon();
    view_.CloseMainWindow();
    SetTimer(EFormTimer::ExitTimer, true);
    process_.Terminate();
}

// The process outlived its close by the timer's interval.
void TUpdateStepMachine::ExitTimerTimer()
{
    process_.EndProcess(1);
}
