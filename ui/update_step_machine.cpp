// TUpdateStepMachine, one update run of the main window without its widgets: the state the main
// window's fields hold (FUpdateStep, FStepBusy, FStepDone...), BeginTimerTimer (one tick,
// the take-up of a finished download job, the end of a pass and of the run), ShowProgress,
// RefreshState and the messages to the design programs (PostRunMessage may come from a download
// worker: its datagrams go from there, the silent run's access check is armed on the main thread).
// Whatever a step throws stays in the tick: it is logged, shown once a run, counts as a failure,
// and the run goes on past the step (a files install that threw is not tried again in the run). The
// run keeps what its installs put in and what failed (FRunResult): the end-of-run information
// says "The files have been updated" only when nothing failed, else what went in and what did not.
// Why the run cannot go on (no product in the program's folder, the update server's address and
// error) is said once in the window, the program log and the trace. Without a display
// (FUnattended) the run ends by itself once its work is over or cannot go on: the design programs
// are let go, one summary line goes to stderr and the log, and the exit code is 0 only when
// everything it set out to install went in.
#include "ui/update_step_machine.h"

#include "environment/my_setup.h"
#include "environment/shown_words.h"
#include "environment/translation.h"
#include "install/main_thread_call.h"
#include "platform/debug_trace.h"
#include "platform/exceptions.h"
#include "ui/engine_probe.h"
#include "ui/install_outcome.h"
#include "ui/process_end.h"
#include "ui/start_form_dialogs.h"
#include "ui/start_form_view.h"
#include "ui/update_operations.h"
#include "ui/window_message_poster.h"

#include <QCoreApplication>

#include <exception>
#include <map>
#include <utility>

namespace {

// The status line and the tray's hint have one line.
QString OneLine(const QString &text)
{
    return QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

TUpdateStepMachine::TUpdateStepMachine(const TUpdateRunParts &parts)
    : view_(parts.view)
    , dialogs_(parts.dialogs)
    , engine_(parts.engine)
    , poster_(parts.poster)
    , timers_(parts.timers)
    , process_(parts.process)
    , ops_(parts.operations)
{
}

void TUpdateStepMachine::StartUp()
{
    FUpdateStep = EUpdateStep::DiscoverProducts;
    FStepBusy = false;
    FStepDone.reset();
    FReturnToInstall = false;
    FSomethingInstalled = false;
    FEndMessageShown = false;
    FClosing = false;
    FDebugDialogRequest = 0;
    FTreesBuilt = false;
    FEngineTimerBusy = false;
    FCloseRequested = false;
    FInstallDeclined = false;
    FFilesQuestionDue = false;
    FBasesQuestionDue = false;
    FInstallFailed = false;
    FRunResult = {};
    FRunProblem.clear();
    FRunProblemShown.clear();
    FAgreementRefused = false;
    FDownloadNotice.clear();
    shownErrors_.clear();
    SetTimer(EFormTimer::BeginTimer, true);
}

void TUpdateStepMachine::BeginTimerTimer()
{
    if (FStepBusy || dialogs_.IsDebugDialogVisible())
        return;
    if (FUpdateStep < EUpdateStep::CheckFilesToInstall && FDebugDialogRequest == 1) {
        FDebugDialogRequest = 2;
        dialogs_.ShowDebugDialog();
        return;
    }
    const bool jobOver = ops_.IsDownloadOver();
    FStepBusy = true;
    // Whatever a step throws stays in the tick: through the timer it would
    // end the program.
    try {
        Tick(jobOver);
    } catch (const Exception &error) {
        AfterStepError(error.Message());
    } catch (const std::exception &error) {
        AfterStepError(QString::fromUtf8(error.what()));
    } catch (...) {
        AfterStepError(EnglishText(EOwnText::UnknownError));
    }
}

void TUpdateStepMachine::Tick(bool jobOver)
{
    if (jobOver) {
        TakeUpFinishedJob();
        return;
    }
    if (FUpdateStep == EUpdateStep::Idle || !IsStepDone(FUpdateStep)) {
        const EUpdateStep started = FUpdateStep;
        PerformAction(started);
        // A download was started: the tick ends with the action.
        if (!FStepBusy)
            return;
    }
    view_.SetTrayHint(ops_.StatusText());
    if (process_.IsTerminating() || FClosing) {
        if (process_.IsTerminating() && !IsTimerOn(EFormTimer::BeginTimer) && !FStoppedFromOutside) {
            process_.EndProcess(1);
            return;
        }
        SetTimer(EFormTimer::BeginTimer, false);
        FStepBusy = false;
        return;
    }
    FUpdateStep = NextStep();
    Trace(QStringLiteral("step: "));
    Trace(QString::number(int(FUpdateStep)));
    if (FUpdateStep == EUpdateStep::Idle)
        EndOfPass();
    FStepBusy = false;
    if (FUnattended && !FRunProblem.isEmpty())
        EndUnattendedRun();
}

// The step counts as done, with a failure: the pass ends and the next one
// goes on with the steps still open. The same error is shown once a run; the
// dialog is open while the tick still counts as busy.
void TUpdateStepMachine::AfterStepError(const QString &error)
{
    const bool atPassEnd = FUpdateStep == EUpdateStep::Idle;
    const QString text = EnglishText(EOwnText::StepFailed).arg(int(FUpdateStep)).arg(error);
    const QString shown = ShownText(EOwnText::StepFailed).arg(int(FUpdateStep)).arg(ShownReason(error));
    Trace(text);
    ops_.LogLine(text);
    FRunResult.failed.append(error);
    if (FUpdateStep == EUpdateStep::InstallFiles)
        FInstallFailed = true;
    if (!atPassEnd)
        SetStepDone(FUpdateStep);
    if (!ops_.IsWorkerRunning())
        SetTimer(EFormTimer::ProgressBarTimer, false);
    FUpdateStep = EUpdateStep::Idle;
    if (!shownErrors_.contains(error)) {
        shownErrors_.insert(error);
        dialogs_.ShowInfo(shown, Text(0));
    }
    // An end of a pass that threw itself is not tried again at once.
    if (!atPassEnd && !process_.IsTerminating() && !FClosing) {
        SetTimer(EFormTimer::BeginTimer, true);
        try {
            EndOfPass();
        } catch (const std::exception &passError) {
            Trace(QStringLiteral("EndOfPass: ") + QString::fromUtf8(passError.what()));
        }
    }
    FStepBusy = false;
    if (FUnattended && (atPassEnd || !FRunProblem.isEmpty()))
        EndUnattendedRun();
}

void TUpdateStepMachine::PerformAction(EUpdateStep step)
{
    switch (step) {
    case EUpdateStep::DiscoverProducts: DiscoverProducts(); break;
    case EUpdateStep::CheckServer: CheckServer(); break;
    case EUpdateStep::CheckFilesToInstall: CheckFilesToInstall(); break;
    case EUpdateStep::InstallFiles: InstallFiles(); break;
    case EUpdateStep::CheckBasesToInstall: CheckBasesToInstall(); break;
    case EUpdateStep::InstallBases: InstallBases(); break;
    case EUpdateStep::CheckFilesToDownload: CheckFilesToDownload(); break;
    case EUpdateStep::CheckBasesToDownload: CheckBasesToDownload(); break;
    case EUpdateStep::CheckBases: CheckBases(); break;
    case EUpdateStep::BuildFileTree: BuildFileTree(); break;
    case EUpdateStep::BuildBaseTree: BuildBaseTree(); break;
    case EUpdateStep::Idle: SetTimer(EFormTimer::BeginTimer, false); break;
    default: break;   // never visited
    }
}

// The job's end is taken up in a tick of its own: no action, no tray hint,
// no end-of-pass rule.
void TUpdateStepMachine::TakeUpFinishedJob()
{
    SetTimer(EFormTimer::ProgressBarTimer, false);
    ops_.SetPhase(3);
    const EUpdateStep remembered = FUpdateStep;
    FUpdateStep = EUpdateStep::CheckBases;
    ShowProgress(true);
    view_.FillMainProgressBar();
    Pump();
    Trace(QStringLiteral("IsDownloadOver"));
    ops_.VerifyBasesToInstall();
    FUpdateStep = remembered;
    ShowProgress(true);
    // What did not come is said at the end of the run, as what did not go in.
    const QStringList failures = ops_.DownloadFailures();
    AddDownloadFailures(FRunResult, failures);
    if (!failures.isEmpty()) {
        FSomethingInstalled = true;
        ReportDownloadFailures(failures);
    }
    if (ops_.JobType() == 0) {
        Trace(QStringLiteral("AreFilesDownloaded"));
        if (ops_.HasMissingFiles()) {
            SetStepDone({EUpdateStep::CheckFilesToInstall, EUpdateStep::InstallFiles,
                         EUpdateStep::CheckFilesToDownload});
        } else {
            FReturnToInstall = true;
            FUpdateStep = EUpdateStep::CheckFilesToDownload;
        }
    } else {
        Trace(QStringLiteral("AreBasesDownloaded"));
        FReturnToInstall = true;
        if (ops_.HasBasesToDownload()) {
            FUpdateStep = EUpdateStep::CheckBases;
            SetStepDone({EUpdateStep::CheckBasesToInstall, EUpdateStep::InstallBases,
                         EUpdateStep::CheckBasesToDownload});
        } else {
            FUpdateStep = EUpdateStep::CheckBasesToDownload;
        }
    }
    FUpdateStep = NextStep();
    ShowProgress(false);
    if (!IsTimerOn(EFormTimer::BeginTimer)) {
        SetTimer(EFormTimer::BeginTimer, true);
        Trace(QStringLiteral("BeginTimer->Enabled = true from BeginTimerTimer "));
    }
    RefreshState(false);
    FStepBusy = false;
}

void TUpdateStepMachine::EndOfPass()
{
    view_.StopTrayAnimation();
    FInstallDeclined = false;
    FFilesQuestionDue = false;
    FBasesQuestionDue = false;
    if (FStepDone.all())
        EndOfRun();
    else
        FUpdateStep = EUpdateStep::CheckServer;
}

// A run that could not ask the server knows nothing about what is newer: it
// keeps saying why rather than that the program is up to date; one whose
// download failed keeps saying which file failed.
void TUpdateStepMachine::EndOfRun()
{
    SetTimer(EFormTimer::BeginTimer, false);
    const QString rest = FRunProblem.isEmpty() ? OneLine(FDownloadNotice) : FRunProblemShown;
    ops_.SetStatusText(rest);
    view_.SetTrayHint(rest);
    if (FRunProblem.isEmpty() && FRunResult.failed.isEmpty() && view_.ShowUpToDateMessage(FEndMessageShown))
        FEndMessageShown = true;
    ShowProgress(true);
    view_.ShowFinalState();
    view_.UnlockInterface(true);
    RefreshState(false);
    if (FSomethingInstalled) {
        if (view_.IsWindowNormal() && !FEndMessageShown) {
            FEndMessageShown = true;
            dialogs_.ShowInfo(InstallEndText(FRunResult, ops_.ProgramLogPath()), Text(0));
        }
        FSomethingInstalled = false;
    }
    if (FUnattended)
        EndUnattendedRun();
}

void TUpdateStepMachine::AddInstallResult(const TInstallResult &result)
{
    ForgetDownloadFailures(FRunResult, result.installed);
    FRunResult.Add(result);
}

// Said once: in the window, the program log and the trace.
void TUpdateStepMachine::ReportRunProblem(const QString &problem, const QString &shown)
{
    if (problem == FRunProblem)
        return;
    FRunProblem = problem;
    FRunProblemShown = shown;
    Trace(problem);
    ops_.LogLine(problem);
    ops_.SetStatusText(shown);
    view_.ShowRunProblem(shown);
}

// The agreement comes again at the next pass; until it is accepted the
// window says why nothing is installed, and the log keeps each refusal.
void TUpdateStepMachine::ReportAgreementRefused()
{
    FAgreementRefused = true;
    const QString text = Text(157);
    Trace(text);
    ops_.LogLine(QStringLiteral("The licence agreement was not accepted: nothing is installed until it is"));
    ops_.SetStatusText(text);
    view_.ShowRunNotice(text);
}

void TUpdateStepMachine::ClearAgreementRefused()
{
    if (!std::exchange(FAgreementRefused, false))
        return;
    ops_.LogLine(QStringLiteral("The licence agreement was accepted"));
    view_.ShowRunNotice(QString());
}

// A download given up after its retries says which file failed and why
// where a run's problem stands: the status line and over the tree, under
// the program's own words for a failed download in the user's language. The
// trace keeps the summary's words.
void TUpdateStepMachine::ReportDownloadFailures(const QStringList &failures)
{
    Trace(FailedFilesText(failures));
    FDownloadNotice = FailedFilesNotice(Text(105), failures);
    ops_.SetStatusText(OneLine(FDownloadNotice));
    view_.SetProgressText(OneLine(FDownloadNotice));
    view_.ShowRunNotice(FDownloadNotice);
}

void TUpdateStepMachine::ClearDownloadFailures()
{
    if (std::exchange(FDownloadNotice, QString()).isEmpty() || FAgreementRefused)
        return;
    view_.ShowRunNotice(QString());
}

// Everything the run set out to install went in, or the exit code says
// otherwise. The design programs are let go as a close lets them go.
void TUpdateStepMachine::EndUnattendedRun()
{
    if (FCloseRequested)
        return;
    SetTimer(EFormTimer::BeginTimer, false);
    const bool workLeft = ops_.HasApplicationUpdate() || ops_.HasBasesToDownload() || ops_.IsAnyBaseDownloaded();
    const bool complete = FRunProblem.isEmpty() && FRunResult.failed.isEmpty() && !workLeft;
    QString stopped = FRunProblem;
    if (stopped.isEmpty() && workLeft)
        stopped = FilesWaitReason();
    if (stopped.isEmpty() && workLeft)
        stopped = QStringLiteral("updates are left to install");
    PostRunMessage();
    EndRunSaying(complete ? 0 : 1, stopped);
}

// The one summary line of a run nobody watches, on stderr and in the log.
void TUpdateStepMachine::EndRunSaying(int exitCode, const QString &stopped)
{
    FCloseRequested = true;
    const QString summary = RunSummaryLine(FRunResult, stopped, ops_.ProgramLogPath());
    ops_.LogLine(summary);
    view_.HideTrayIcon();
    process_.EndRun(exitCode, summary);
}

// The program files are not installed before the databases they require:
// where one of those did not come, the run says so rather than only that
// updates are left.
QString TUpdateStepMachine::FilesWaitReason() const
{
    const QStringList waitedFor = ops_.HasApplicationUpdate() ? ops_.RequiredBasesNotDownloaded() : QStringList();
    if (waitedFor.isEmpty())
        return {};
    return QStringLiteral("the program files wait for the required databases that did not come: ")
         + waitedFor.join(QStringLiteral(", "));
}

void TUpdateStepMachine::ShowProgress(bool showText)
{
    view_.SetMainProgressBarVisible(StepShowsProgressBar(FUpdateStep));
    view_.SetProgressTextVisible(showText);
}

void TUpdateStepMachine::ShowProgressAs(EUpdateStep step, bool showText)
{
    const EUpdateStep current = FUpdateStep;
    FUpdateStep = step;
    ShowProgress(showText);
    FUpdateStep = current;
}

// A failed rebuild leaves the window as it was.
void TUpdateStepMachine::RefreshState(bool rebuild)
{
    if (FTreesBuilt)
        return;
    try {
        ops_.ClearTreesBuilt();
        if (rebuild) {
            view_.BuildFilesTree();
            view_.BuildBasesTree();
            view_.ShowBannerPage(false);
            FTreesBuilt = true;
        }
        view_.UpdateNothingToShow();
    } catch (const std::exception &error) {
        Trace(QStringLiteral("RefreshState: ") + QString::fromUtf8(error.what()));
    }
}

// Also the connection module's progress callback, which a download worker
// calls before every range: the datagrams go from there, the timer is the
// main thread's.
void TUpdateStepMachine::PostRunMessage()
{
    poster_.Post(kMessageUnlock);
    poster_.Post(kMessageRun);
    if (!IsMainThread()) {
        PostToMainThread([this, alive = std::weak_ptr<int>(alive_)] {
            if (!alive.expired())
                ArmAccessCheck();
        });
        return;
    }
    ArmAccessCheck();
}

void TUpdateStepMachine::ArmAccessCheck()
{
    if (IsSilent() && (!view_.IsWindowNormal() || IsEngineRunning()))
        SetTimer(EFormTimer::TimerCheckAccess, true);
}

void TUpdateStepMachine::PostHideMessage() { poster_.Post(kMessageHide); }
void TUpdateStepMachine::PostShowMessage() { poster_.Post(kMessageShow); }
void TUpdateStepMachine::PostAliveMessage() { poster_.Post(kMessageAlive); }
void TUpdateStepMachine::PostLockMessage() { poster_.Post(kMessageLock); }
void TUpdateStepMachine::PostUnlockMessage() { poster_.Post(kMessageUnlock); }

void TUpdateStepMachine::Status(int number)
{
    ops_.SetStatusText(Text(number));
    view_.SetProgressText(ops_.StatusText());
}

void TUpdateStepMachine::Balloon(int number)
{
    view_.ShowBalloon(Text(0), Text(number), 30);
}

void TUpdateStepMachine::HandTheBar()
{
    ops_.SetProgressBars(view_.MainProgressBar());
}

void TUpdateStepMachine::SetTimer(EFormTimer timer, bool enabled)
{
    timers_.SetEnabled(timer, enabled);
}

bool TUpdateStepMachine::IsTimerOn(EFormTimer timer) const
{
    return timers_.IsEnabled(timer);
}

bool TUpdateStepMachine::IsSilent() const
{
    return Setup.Silent;
}

bool TUpdateStepMachine::IsEngineRunning()
{
    return engine_.IsEngineRunning();
}

void TUpdateStepMachine::SetStepDone(std::initializer_list<EUpdateStep> steps, bool done)
{
    for (const EUpdateStep step : steps)
        SetStepDone(step, done);
}

void TUpdateStepMachine::Pump()
{
    QCoreApplication::processEvents();
}

void TUpdateStepMachine::Trace(const QString &text)
{
    platform::OutputDebugString(text);
}

// Without the translation table the program's built-in wording stands.
QString TUpdateStepMachine::Text(int number)
{
    if (TLUM)
        return TLUM->GetText(number);
    static const std::map<int, QString> builtIn {
        {105, QStringLiteral("BŁĄD. Pobieranie nieudane...")},
        {121, QStringLiteral("Zostały pliki do aktualizacji. Czy chcesz je zaktualizować?")},
        {123, QStringLiteral("Czy jesteś pewien, że chcesz wyjść z programu?")},
        {124, QStringLiteral("Nie ukończono pobierania i instalacji plików. Czy dokończyć przy następnym uruchomieniu?")},
        {127, QStringLiteral("Akceptuję licencję")},
        {137, QStringLiteral("Wyjście może spowodować utratę danych. Czy nadal chcesz opuścić program?")},
        {144, QStringLiteral("Sprawdzanie plików")},
        {148, QStringLiteral("Pliki zostały zaktualizowane")},
        {157, QStringLiteral("Licencja nie została zaakceptowana. Nic nie zostanie zainstalowane, dopóki nie zostanie "
                             "zaakceptowana.")},
        {158, QStringLiteral("licencję trzeba zaakceptować w uruchomieniu z oknem programu")},
        {164, QStringLiteral("Sprawdzanie plików do pobrania")},
        {165, QStringLiteral("Sprawdzanie baz do pobrania")},
        {166, QStringLiteral("Sprawdzanie plików do instalacji")},
        {167, QStringLiteral("Sprawdzanie baz do instalacji")},
    };
    const auto found = builtIn.find(number);
    return found == builtIn.end() ? QString() : found->second;
}
