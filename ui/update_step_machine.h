#pragma once

#include "install/install_result.h"
#include "ui/form_timers.h"
#include "ui/start_form_dialogs.h"
#include "ui/update_step.h"

#include <QSet>
#include <QString>

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>

class IEngineProbe;
class IProcessEnd;
class IStartFormDialogs;
class IStartFormView;
class IUpdateOperations;
class IWindowMessagePoster;

// Who closes the main window: the user at the window, a close that nobody
// can be asked about, or a stop signal (which a run nobody watches reports).
enum class ECloseRequest { AtWindow, Unasked, Interrupted };

// What the update run works with; none is owned, all outlive the machine.
struct TUpdateRunParts {
    IStartFormView &view;
    IStartFormDialogs &dialogs;
    IEngineProbe &engine;
    IWindowMessagePoster &poster;
    IFormTimers &timers;
    IProcessEnd &process;
    IUpdateOperations &operations;
};

// One update run of the main window, without its widgets: the step machine
// driven by BeginTimer, the step actions, the engine watch of the two
// waiting timers, the close routine and the messages to the design programs.
// The main window owns it, routes its timers' ticks and its close buttons
// here and implements the parts' interfaces. Main thread only; the actions
// and dialogs pump the event loop, so handlers re-enter between steps and
// the busy flags keep them from running twice.
class TUpdateStepMachine {
public:
    explicit TUpdateStepMachine(const TUpdateRunParts &parts);
    TUpdateStepMachine(const TUpdateStepMachine &) = delete;
    TUpdateStepMachine &operator=(const TUpdateStepMachine &) = delete;

    // The state of a new run, and BeginTimer going.
    void StartUp();

    // BeginTimer's tick (update_step_machine.cpp).
    void BeginTimerTimer();
    // The transition out of FUpdateStep (update_step_transitions.cpp).
    EUpdateStep NextStep();

    // The display of the run's state.
    void ShowProgress(bool showText);
    // The trees built again once (until FTreesBuilt is cleared).
    void RefreshState(bool rebuild);

    // Messages to the design programs. PostRunMessage (C_UNLOCK, C_RUN) may
    // come from a download worker; the others are the main thread's.
    void PostRunMessage();
    void PostHideMessage();
    void PostShowMessage();
    void PostAliveMessage();
    void PostLockMessage();
    void PostUnlockMessage();

    // Engine watch and closing (engine_watch.cpp, close_program.cpp).
    void IcadRunTimerTimer();
    void TimerCheckAccessTimer();
    void ExitTimerTimer();
    // Every close of the main window comes here. The user's own close (the
    // title bar's button, the Exit button, the window manager's close) is
    // asked what closing now costs; a close nobody can be asked about (the
    // tray menu's exit, another program's close message, a stop signal)
    // leaves without questions and lets a running install finish first.
    void CloseProgram(ECloseRequest request = ECloseRequest::AtWindow);

    // The machine's state, as the window reads it too.
    EUpdateStep FUpdateStep = EUpdateStep::DiscoverProducts;
    bool FStepBusy = false;
    std::bitset<kStepFlagCount> FStepDone;
    bool FReturnToInstall = false;
    bool FSomethingInstalled = false;
    bool FEndMessageShown = false;
    bool FClosing = false;
    int32_t FDebugDialogRequest = 0;
    bool FTreesBuilt = false;
    bool FEngineTimerBusy = false;
    bool FCloseRequested = false;
    // A stop signal asked the run to end: it ends through the end of the
    // event loop (the settings written, the signal's exit code), never at
    // once from inside a step.
    bool FStoppedFromOutside = false;
    // The user declined installing the waiting files in this pass; the pass
    // does not lead back to them.
    bool FInstallDeclined = false;
    // The question before installing the files or the databases of a silent
    // run is due: its window was raised for it, and the dialog was busy.
    bool FFilesQuestionDue = false;
    bool FBasesQuestionDue = false;
    // Installing the program files threw or left a file out in this run: no
    // pass leads back to them, or the same failure would come every few
    // seconds and the run would never end.
    bool FInstallFailed = false;
    // Nobody can see the window (no display): the run ends by itself once
    // its work is over or cannot go on. Set before StartUp; kept by it.
    bool FUnattended = false;
    // What the run installed and what failed, an error out of a step too.
    TInstallResult FRunResult;
    // Why the run cannot go on, in the log's and the summary line's words;
    // empty while it can. FRunProblemShown says it in the window's.
    QString FRunProblem;
    QString FRunProblemShown;
    // The agreement was refused at the last asking; the window says so
    // until it is accepted.
    bool FAgreementRefused = false;
    // Files whose download failed, named over the tree and in the status
    // until the download button is pressed again; empty when none.
    QString FDownloadNotice;

    // The failed downloads' notice taken away: the button was pressed.
    void ClearDownloadFailures();

    // An installation's result joins the run's (also the download
    // button's installs).
    void AddInstallResult(const TInstallResult &result);

    bool IsStepDone(EUpdateStep step) const { return FStepDone.test(std::size_t(step)); }
    void SetStepDone(EUpdateStep step, bool done = true) { FStepDone.set(std::size_t(step), done); }

private:
    // The tick's parts.
    void Tick(bool jobOver);
    void TakeUpFinishedJob();
    // An exception out of a step: logged, shown once, and the run goes on
    // past the step.
    void AfterStepError(const QString &error);
    // `problem` in the log's words, `shown` in the window's.
    void ReportRunProblem(const QString &problem, const QString &shown);
    void ReportAgreementRefused();
    void ClearAgreementRefused();
    void ReportDownloadFailures(const QStringList &failures);
    // The end of a run nobody watches, with its summary line.
    void EndUnattendedRun();
    // Why the program files are left, when they wait for required databases.
    QString FilesWaitReason() const;
    void EndRunSaying(int exitCode, const QString &stopped);
    void PerformAction(EUpdateStep step);
    void EndOfPass();
    void EndOfRun();

    // The step actions (update_step_actions.cpp). An action that starts a
    // download clears FStepBusy: the tick ends with it.
    void DiscoverProducts();
    void CheckServer();
    void CheckFilesToInstall();
    void InstallFiles();
    void CheckBasesToInstall();
    void InstallBases();
    void CheckFilesToDownload();
    void CheckBasesToDownload();
    void CheckBases();
    void BuildFileTree();
    void BuildBaseTree();
    void StartDownload(int32_t jobType);

    // The transitions that ask (update_step_transitions.cpp).
    EUpdateStep LeaveCheckFilesToInstall();
    EUpdateStep LeaveCheckBasesToInstall();
    EUpdateStep LeaveCheckFilesToDownload();
    EUpdateStep LeaveCheckBasesToDownload();
    EUpdateStep LeaveBuildBaseTree();
    void RaiseToAskFiles();
    void RaiseToAskBases();
    EAnswer AskToInstall();

    // A silent run waits for the engine while the programs run.
    void ArmAccessCheck();

    // Closing.
    void AskAndClose();
    void LeaveUnasked(bool interrupted);
    void GoOnAfterDeclinedClose();
    void LeaveProgram(bool afterBasesJob);

    // Engine watch helpers.
    bool FilesWaitToInstall() const;
    bool IsPassUnderWay() const;
    bool IsEndBoxDue() const;
    void RaiseAndRefresh();

    // Short forms.
    void Status(int number);
    void Balloon(int number);
    void HandTheBar();
    void SetTimer(EFormTimer timer, bool enabled);
    bool IsTimerOn(EFormTimer timer) const;
    bool IsSilent() const;
    bool IsEngineRunning();
    void SetStepDone(std::initializer_list<EUpdateStep> steps, bool done = true);
    // ShowProgress with FUpdateStep set to `step` for the moment, for the
    // bar visibility of that step.
    void ShowProgressAs(EUpdateStep step, bool showText);
    static void Pump();
    static void Trace(const QString &text);
    static QString Text(int number);

    IStartFormView &view_;
    IStartFormDialogs &dialogs_;
    IEngineProbe &engine_;
    IWindowMessagePoster &poster_;
    IFormTimers &timers_;
    IProcessEnd &process_;
    IUpdateOperations &ops_;
    // Work posted from a worker does nothing once the machine is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    QSet<QString> shownErrors_;
};
