#include "environment/my_setup.h"
#include "tests/ui/update_machine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace uitest {
namespace {

const QString kAskInstall = QStringLiteral("Zostały pliki do aktualizacji. Czy chcesz je zaktualizować?");
const QString kAskExit = QStringLiteral("Czy jesteś pewien, że chcesz wyjść z programu?");
const QString kAskDataLoss = QStringLiteral("Wyjście może spowodować utratę danych. Czy nadal chcesz opuścić program?");

QStringList Names(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list.append(QString::fromLatin1(name));
    return list;
}

// A run whose files wait, with the engine closed: the engine watch `watch`
// comes before each tick of the machine, while its questions are open and
// while it installs. The files go in through the machine's own step 3, not
// beside it through the download button, and the run ends with its end box.
void ExpectInstalledThroughTheStepsBesideTheWatch(FakeRun &run, void (TUpdateStepMachine::*watch)())
{
    run.dialogs.whileOpen = [&run, watch] { (run.machine.*watch)(); };
    run.ops.duringInstall = [&run, watch] { (run.machine.*watch)(); };
    std::vector<int> steps;
    for (int i = 0; i < 100 && run.BeginTimerOn() && !run.process.terminating; ++i) {
        (run.machine.*watch)();
        run.machine.BeginTimerTimer();
        steps.push_back(int(run.machine.FUpdateStep));
    }
    EXPECT_FALSE(run.process.terminating) << "the run ended in the middle of its pass";
    EXPECT_EQ(run.view.downloadButtonClicks, 0) << "installed beside the machine";
    EXPECT_NE(std::find(steps.begin(), steps.end(), 3), steps.end()) << "no step 3";
    EXPECT_EQ(run.ops.calls.count(QStringLiteral("install files")), 1);
    EXPECT_EQ(run.dialogs.infos, QStringList {kUpdated});
}

class UpdateStepMachineTest : public UpdateMachineFixture {};

TEST_F(UpdateStepMachineTest, AVisibleRunInstallsTheWaitingFilesAndEndsComplete)
{
    FilesWaiting();
    EXPECT_EQ(run_.TickWhileRunning(), (std::vector<int> {1, 8, 9, 10, 2, 3, 4, 6, 7, 14}));
    EXPECT_TRUE(run_.machine.FStepDone.all());
    EXPECT_FALSE(run_.BeginTimerOn());
    EXPECT_EQ(run_.poster.posted, Names({"C_ALIVE", "C_LOCK", "C_UNLOCK", "C_RUN", "C_UNLOCK", "C_RUN"}));
    EXPECT_EQ(run_.dialogs.asked, QStringList {QStringLiteral("agreement")});
    EXPECT_EQ(Count(QStringLiteral("install files")), 1);
    EXPECT_EQ(run_.dialogs.infos, QStringList {kUpdated});
    EXPECT_TRUE(run_.view.balloons.isEmpty()) << "a window in its normal state shows no balloon";
    EXPECT_EQ(run_.view.filesTreeBuilds, 1);
}

// The end-of-run information counts a files install only when nothing of the
// program is left to update.
TEST_F(UpdateStepMachineTest, AnInstallThatLeavesAProgramUpdateShowsNoEndInformation)
{
    FilesWaiting();
    run_.ops.applicationUpdate = true;   // something of the program is still left
    run_.TickWhileRunning();
    EXPECT_EQ(Count(QStringLiteral("install files")), 1);
    EXPECT_TRUE(run_.dialogs.infos.isEmpty());
    EXPECT_FALSE(run_.machine.FSomethingInstalled);
}

TEST_F(UpdateStepMachineTest, ASilentRunRaisesItsWindowAndADeclinedInstallLetsTheProgramsGo)
{
    ::Setup.Silent = true;
    run_.view.normal = false;
    FilesWaiting();
    run_.dialogs.answers = {false};
    EXPECT_EQ(run_.TickWhileRunning(), (std::vector<int> {1, 8, 9, 10, 2, 6, 7, 14}));
    EXPECT_EQ(run_.dialogs.asked, QStringList {kAskInstall});
    EXPECT_EQ(run_.poster.posted, Names({"C_ALIVE", "C_LOCK", "C_HIDE", "C_UNLOCK", "C_UNLOCK", "C_RUN",
                                         "C_UNLOCK", "C_RUN"}));
    EXPECT_EQ(Count(QStringLiteral("install files")), 0);
    EXPECT_TRUE(run_.machine.FStepDone.all()) << "the declined files are not offered again in the run";
    EXPECT_TRUE(run_.view.normal);
}

TEST_F(UpdateStepMachineTest, ASilentRunThatIsToldYesShowsTheAgreementAndInstalls)
{
    ::Setup.Silent = true;
    run_.view.normal = false;
    FilesWaiting();
    run_.dialogs.answers = {true};
    run_.TickWhileRunning();
    EXPECT_EQ(run_.dialogs.asked, (QStringList {kAskInstall, QStringLiteral("agreement")}));
    EXPECT_EQ(Count(QStringLiteral("install files")), 1);
    EXPECT_FALSE(run_.view.balloons.isEmpty()) << "the balloons of the steps before the window was raised";
}

// A question that finds the dialog busy with another is no answer: the tick
// stays at its step, records nothing, and a later tick asks it, even once the
// window it raised is no longer minimised.
TEST_F(UpdateStepMachineTest, AQuestionThatFindsTheDialogBusyIsAskedAtALaterTick)
{
    const struct {
        const char *name;
        bool silent;
        QStringList notAsked;
        QStringList asked;
    } cases[] = {
        {"silent", true, {kAskInstall, kAskInstall}, {kAskInstall, QStringLiteral("agreement")}},
        {"visible", false, {QStringLiteral("agreement"), QStringLiteral("agreement")}, {QStringLiteral("agreement")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uitest::FakeRun run;
        ::Setup.Silent = c.silent;
        run.view.normal = !c.silent;
        run.ops.filesReady = run.ops.allDownloaded = run.ops.updatePending = true;
        run.dialogs.busy = 2;
        run.machine.StartUp();
        const std::vector<int> steps = run.TickWhileRunning();
        EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + 8), (std::vector<int> {1, 8, 9, 10, 2, 2, 2, 3}));
        EXPECT_EQ(run.dialogs.notAsked, c.notAsked);
        EXPECT_EQ(run.dialogs.asked, c.asked);
        EXPECT_EQ(run.ops.calls.count(QStringLiteral("install files")), 1);
        EXPECT_TRUE(run.machine.FStepDone.all());
    }
}

TEST_F(UpdateStepMachineTest, AVisibleRunMinimisedWithFilesReadyWaitsForTheWindow)
{
    run_.view.normal = false;
    FilesWaiting();
    const auto steps = run_.TickWhileRunning(30);
    EXPECT_TRUE(run_.BeginTimerOn()) << "passes repeat";
    EXPECT_TRUE(run_.dialogs.asked.isEmpty());
    EXPECT_FALSE(run_.machine.IsStepDone(EUpdateStep::InstallFiles));
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 1), 6) << "every pass starts again at the server check";
    run_.view.normal = true;
    run_.TickWhileRunning();
    EXPECT_EQ(Count(QStringLiteral("install files")), 1);
    EXPECT_FALSE(run_.BeginTimerOn());
}

TEST_F(UpdateStepMachineTest, ARefusedAgreementIsAskedAgainOnTheNextPass)
{
    FilesWaiting();
    run_.dialogs.agreements = {false, true};
    EXPECT_EQ(run_.TickWhileRunning(),
              (std::vector<int> {1, 8, 9, 10, 2, 1, 8, 9, 10, 2, 3, 4, 6, 2, 3, 4, 6, 7, 14}));
    EXPECT_EQ(run_.dialogs.asked, (QStringList {QStringLiteral("agreement"), QStringLiteral("agreement")}));
    EXPECT_EQ(Count(QStringLiteral("install files")), 1);
    EXPECT_TRUE(run_.machine.FStepDone.all());
}

TEST_F(UpdateStepMachineTest, AFinishedFilesJobWithFilesStillMissingStartsNoSecondJob)
{
    FilesMissing();
    EXPECT_EQ(run_.TickWhileRunning(), (std::vector<int> {1, 8, 9, 10, 4, 6, 6}));
    ASSERT_EQ(run_.view.downloads, std::vector<int32_t> {0});
    EXPECT_FALSE(run_.BeginTimerOn()) << "the download rests the machine";
    EXPECT_TRUE(run_.timers.IsEnabled(EFormTimer::ProgressBarTimer));
    EXPECT_FALSE(run_.machine.IsStepDone(EUpdateStep::CheckFilesToDownload));

    // The job ends with a file that failed; the manager starts the timer.
    run_.ops.downloadOver = true;
    run_.ops.jobType = 0;
    run_.timers.SetEnabled(EFormTimer::BeginTimer, true);
    EXPECT_EQ(run_.TickWhileRunning(), (std::vector<int> {7, 14}));
    EXPECT_EQ(run_.view.downloads, std::vector<int32_t> {0});
    EXPECT_TRUE(run_.machine.FStepDone.all());
    EXPECT_FALSE(run_.timers.IsEnabled(EFormTimer::ProgressBarTimer));
}

TEST_F(UpdateStepMachineTest, ATickWhileAJobRunsStartsNoSecondJob)
{
    FilesMissing();
    run_.TickWhileRunning();
    ASSERT_EQ(run_.view.downloads, std::vector<int32_t> {0});
    run_.ops.workerRunning = true;
    run_.timers.SetEnabled(EFormTimer::BeginTimer, true);   // a stray start of the timer
    run_.machine.BeginTimerTimer();
    EXPECT_EQ(run_.view.downloads, std::vector<int32_t> {0});
    EXPECT_FALSE(run_.BeginTimerOn());
    EXPECT_FALSE(run_.machine.FStepBusy);
    EXPECT_EQ(run_.machine.FUpdateStep, EUpdateStep::CheckFilesToDownload);
}

TEST_F(UpdateStepMachineTest, AFinishedFilesJobLeadsBackToTheInstall)
{
    FilesMissing();
    run_.TickWhileRunning();
    run_.ops.downloadOver = true;
    run_.ops.missingFiles = false;
    FilesWaiting();
    run_.timers.SetEnabled(EFormTimer::BeginTimer, true);
    EXPECT_EQ(run_.TickWhileRunning(), (std::vector<int> {2, 3, 4, 6, 7, 14}));
    EXPECT_EQ(Count(QStringLiteral("install files")), 1);
    EXPECT_EQ(run_.poster.posted.mid(1), Names({"C_UNLOCK", "C_RUN", "C_LOCK", "C_UNLOCK", "C_RUN", "C_UNLOCK", "C_RUN"}));
}

// The databases job: with a chosen database still missing the machine goes
// on at the files tree and keeps its way back to the install steps.
TEST_F(UpdateStepMachineTest, AFinishedDatabasesJobWithADatabaseMissingGoesOnAtTheTree)
{
    run_.ops.basesToDownload = true;
    EXPECT_EQ(run_.TickWhileRunning(), (std::vector<int> {1, 8, 9, 10, 2, 4, 6, 7, 7}));
    ASSERT_EQ(run_.view.downloads, std::vector<int32_t> {1});
    run_.ops.downloadOver = true;
    run_.ops.jobType = 1;
    run_.timers.SetEnabled(EFormTimer::BeginTimer, true);
    run_.machine.BeginTimerTimer();
    EXPECT_EQ(run_.machine.FUpdateStep, EUpdateStep::BuildFileTree);
    EXPECT_TRUE(run_.machine.FReturnToInstall);
    EXPECT_TRUE(run_.machine.IsStepDone(EUpdateStep::CheckBasesToDownload));
    EXPECT_EQ(run_.TickWhileRunning(), (std::vector<int> {10, 2, 4, 6, 2, 4, 6, 7, 14}));
    EXPECT_EQ(run_.view.downloads, std::vector<int32_t> {1}) << "no second databases job";
    EXPECT_FALSE(run_.machine.FReturnToInstall);
}

TEST_F(UpdateStepMachineTest, NoDatabasesDownloadStartsWhileTheButtonsDownloadRuns)
{
    run_.ops.basesToDownload = true;
    run_.timers.SetEnabled(EFormTimer::ProgressBarTimer, true);
    run_.TickWhileRunning();
    EXPECT_TRUE(run_.view.downloads.empty());
    EXPECT_TRUE(run_.machine.IsStepDone(EUpdateStep::CheckBasesToDownload));
}

TEST_F(UpdateStepMachineTest, WithoutAConnectionTheRunRestsAtTheDatabaseCheck)
{
    run_.ops.online = false;
    run_.ops.clientId = QStringLiteral("C1");
    EXPECT_EQ(run_.TickWhileRunning(), (std::vector<int> {1, 8}));
    EXPECT_FALSE(run_.BeginTimerOn());
    EXPECT_EQ(Count(QStringLiteral("settings")), 0);
    EXPECT_EQ(Count(QStringLiteral("usage C1")), 0);
    EXPECT_FALSE(run_.machine.IsStepDone(EUpdateStep::CheckServer));
    EXPECT_EQ(run_.view.banners, 1) << "the banners start online or not";
}

// Without a product no pass completes; the server check keeps its flag, so
// the report goes once.
TEST_F(UpdateStepMachineTest, TheUsageReportGoesOnceAndOnlyWithAClientIdentifier)
{
    const struct {
        const char *id;
        int reports;
    } cases[] = {{"", 0}, {"XXXXX", 0}, {"C1", 1}};
    for (const auto &c : cases) {
        FakeRun run;
        run.machine.StartUp();
        run.ops.clientId = QString::fromLatin1(c.id);
        run.ops.products = 0;
        run.ops.currentProduct = false;
        run.TickWhileRunning(40);
        EXPECT_TRUE(run.BeginTimerOn()) << c.id;
        EXPECT_EQ(run.ops.calls.count(QStringLiteral("usage ") + QString::fromLatin1(c.id)), c.reports) << c.id;
        EXPECT_EQ(run.ops.calls.count(QStringLiteral("settings")), 1) << c.id;
    }
}

TEST_F(UpdateStepMachineTest, NoDelayLetsTheProgramsGoAtTheServerCheck)
{
    run_.ops.noDelay = true;
    run_.machine.BeginTimerTimer();
    run_.machine.BeginTimerTimer();
    EXPECT_EQ(run_.poster.posted, Names({"C_ALIVE", "C_UNLOCK", "C_RUN"}));
}

TEST_F(UpdateStepMachineTest, ABusyTickAndTheDebugDialogRequestChangeNothingElse)
{
    run_.machine.FStepBusy = true;
    run_.machine.BeginTimerTimer();
    EXPECT_EQ(run_.machine.FUpdateStep, EUpdateStep::DiscoverProducts);
    run_.machine.FStepBusy = false;
    run_.machine.FDebugDialogRequest = 1;
    run_.machine.BeginTimerTimer();
    EXPECT_EQ(run_.dialogs.asked, QStringList {QStringLiteral("debug")});
    EXPECT_EQ(run_.machine.FDebugDialogRequest, 2);
    EXPECT_EQ(run_.machine.FUpdateStep, EUpdateStep::DiscoverProducts);
    run_.machine.BeginTimerTimer();
    EXPECT_EQ(run_.machine.FUpdateStep, EUpdateStep::CheckServer);
}

// The close routine runs inside the tick, as a dialog pumps the event loop.
TEST_F(UpdateStepMachineTest, ACloseDuringATickEndsTheProcessWithCodeOne)
{
    run_.ops.duringServerCheck = [this] { run_.machine.CloseProgram(); };
    run_.dialogs.answers = {true};
    run_.TickWhileRunning();
    EXPECT_EQ(run_.dialogs.asked, QStringList {kAskExit});
    EXPECT_EQ(run_.process.exitCodes, std::vector<int> {1});
    EXPECT_EQ(run_.poster.posted, Names({"C_ALIVE", "C_UNLOCK", "C_RUN"}));
    EXPECT_TRUE(run_.view.closed);
    EXPECT_TRUE(run_.timers.IsEnabled(EFormTimer::ExitTimer));
    EXPECT_EQ(Count(QStringLiteral("stop")), 1);
    EXPECT_EQ(run_.machine.FUpdateStep, EUpdateStep::CheckServer) << "no transition after the close";
}

// A stop signal inside a tick (the archiver's or a download's pump runs the
// loop) asks nothing and never ends the process from inside the step: the
// step finishes, the application terminates, and the end of the loop writes
// the settings and gives the signal's exit code. A run nobody watches says
// it was interrupted.
TEST_F(UpdateStepMachineTest, AStopSignalDuringATickEndsTheRunThroughTheLoop)
{
    for (const bool duringInstall : {false, true}) {
        for (const bool unattended : {false, true}) {
            SCOPED_TRACE(std::string(duringInstall ? "install" : "server check") + (unattended ? ", unattended" : ""));
            FakeRun run;
            run.machine.FUnattended = unattended;
            run.machine.StartUp();
            const auto stop = [&run] { run.machine.CloseProgram(ECloseRequest::Interrupted); };
            if (duringInstall) {
                run.ops.filesReady = run.ops.allDownloaded = run.ops.updatePending = true;
                run.ops.duringInstall = stop;
            } else {
                run.ops.duringServerCheck = stop;
            }
            run.TickWhileRunning();
            EXPECT_TRUE(run.process.exitCodes.empty());
            EXPECT_TRUE(run.process.terminating);
            EXPECT_FALSE(run.dialogs.asked.contains(kAskExit) || run.dialogs.asked.contains(kAskDataLoss))
                << run.dialogs.asked.join(u'|').toStdString();
            EXPECT_EQ(run.ops.calls.contains(QStringLiteral("install files")), duringInstall);
            if (unattended) {
                ASSERT_EQ(run.process.summaries.size(), 1);
                EXPECT_TRUE(run.process.summaries.front().contains(QStringLiteral("stopped: interrupted")))
                    << run.process.summaries.front().toStdString();
            }
        }
    }
}

TEST_F(UpdateStepMachineTest, ADeclinedCloseLetsTheRunGoOn)
{
    run_.ops.duringServerCheck = [this] { run_.machine.CloseProgram(); };
    run_.dialogs.answers = {false};
    run_.TickWhileRunning();
    EXPECT_TRUE(run_.process.exitCodes.empty());
    EXPECT_TRUE(run_.machine.FStepDone.all());
    EXPECT_FALSE(run_.machine.FCloseRequested);
    EXPECT_FALSE(run_.view.closed);
}

TEST_F(UpdateStepMachineTest, ACloseDuringAnInstallAsksAboutLostData)
{
    for (const bool leave : {true, false}) {
        FakeRun run;
        run.machine.StartUp();
        run.ops.filesReady = run.ops.allDownloaded = run.ops.updatePending = true;
        run.ops.duringInstall = [&run] { run.machine.CloseProgram(); };
        run.dialogs.answers = {leave};
        run.TickWhileRunning();
        EXPECT_EQ(run.dialogs.asked.last(), kAskDataLoss);
        EXPECT_EQ(run.process.exitCodes, leave ? std::vector<int> {1} : std::vector<int> {});
        EXPECT_EQ(run.ops.calls.contains(QStringLiteral("cancel file operations")), leave);
        EXPECT_EQ(run.machine.FStepDone.all(), !leave) << "declined: the run goes on to its end";
    }
}

TEST_F(UpdateStepMachineTest, ACloseWhileADatabasesDownloadRunsMayDropThePendingRecord)
{
    for (const bool keep : {true, false}) {
        FakeRun run;
        run.ops.workerRunning = run.ops.basesJob = true;
        run.dialogs.answers = {true, keep};
        run.machine.CloseProgram();
        run.machine.CloseProgram();   // a second click while it runs does nothing
        EXPECT_EQ(run.dialogs.asked.size(), 2);
        EXPECT_EQ(run.ops.calls.contains(QStringLiteral("remove pending bases")), !keep);
        EXPECT_TRUE(run.ops.calls.contains(QStringLiteral("cancel worker")));
        EXPECT_TRUE(run.process.terminating);
    }
}

// The no-internet notice may hold the worker already; a declined close lets
// go only of its own hold.
TEST_F(UpdateStepMachineTest, ADeclinedCloseResumesOnlyAWorkerItHeld)
{
    for (const bool heldBefore : {false, true}) {
        FakeRun run;
        run.ops.workerRunning = true;
        run.ops.workerHeld = heldBefore;
        run.dialogs.answers = {false};
        run.machine.CloseProgram();
        EXPECT_EQ(run.ops.calls.contains(QStringLiteral("resume worker")), !heldBefore) << heldBefore;
        EXPECT_FALSE(run.process.terminating);
        EXPECT_FALSE(run.machine.FCloseRequested);
    }
}

TEST_F(UpdateStepMachineTest, AfterTheEndMessageTheCloseAsksNothing)
{
    run_.machine.FEndMessageShown = true;
    run_.machine.CloseProgram();
    EXPECT_TRUE(run_.dialogs.asked.isEmpty());
    EXPECT_TRUE(run_.process.terminating);
    run_.machine.ExitTimerTimer();
    EXPECT_EQ(run_.process.exitCodes, std::vector<int> {1});
}

TEST_F(UpdateStepMachineTest, TheEngineWatchOffersWhatWaitsOnceTheEngineHasClosed)
{
    for (const bool install : {true, false}) {
        FakeRun run;
        run.timers.SetEnabled(EFormTimer::IcadRunTimer, true);
        run.ops.updatePending = run.ops.allDownloaded = true;
        run.engine.running = true;
        run.machine.IcadRunTimerTimer();
        EXPECT_TRUE(run.dialogs.asked.isEmpty());
        run.engine.running = false;
        run.view.normal = false;
        run.dialogs.answers = {install};
        run.machine.IcadRunTimerTimer();
        EXPECT_EQ(run.dialogs.asked, QStringList {kAskInstall});
        EXPECT_TRUE(run.view.normal);
        EXPECT_FALSE(run.timers.IsEnabled(EFormTimer::IcadRunTimer));
        EXPECT_EQ(run.view.downloadButtonClicks, install ? 1 : 0);
        EXPECT_EQ(run.process.terminating, !install);
        EXPECT_EQ(run.ops.calls.contains(QStringLiteral("record last update")), !install);
    }
}

// A visible run whose files wait, with the engine closed while its pass is
// on its way: the engine watch comes between the machine's ticks, while its
// agreement is open and while it installs. The machine installs through its
// own step 3 and ends with its end box; the watch asks nothing beside it and
// never ends the run in the middle of its pass.
TEST_F(UpdateStepMachineTest, TheEngineWatchLeavesAVisiblePassToInstallWhatWaits)
{
    FilesWaiting();
    run_.timers.SetEnabled(EFormTimer::IcadRunTimer, true);
    // A question of the watch would be answered No, which ends the run.
    run_.dialogs.answers = {false};
    ExpectInstalledThroughTheStepsBesideTheWatch(run_, &TUpdateStepMachine::IcadRunTimerTimer);
    EXPECT_EQ(run_.dialogs.asked, QStringList {QStringLiteral("agreement")});
    // At rest, with nothing left waiting, the watch asks nothing either.
    run_.machine.IcadRunTimerTimer();
    EXPECT_EQ(run_.dialogs.asked.size(), 1);
    EXPECT_FALSE(run_.process.terminating);
}

// A visible run minimised to the tray holds its passes back until its window
// comes back: the watch raises it and asks.
TEST_F(UpdateStepMachineTest, TheEngineWatchRaisesAMinimisedVisibleRunAndAsks)
{
    run_.view.normal = false;
    FilesWaiting();
    run_.TickWhileRunning(30);
    ASSERT_TRUE(run_.BeginTimerOn()) << "passes repeat";
    run_.timers.SetEnabled(EFormTimer::IcadRunTimer, true);
    run_.dialogs.answers = {true};
    run_.machine.IcadRunTimerTimer();
    EXPECT_EQ(run_.dialogs.asked, QStringList {kAskInstall});
    EXPECT_TRUE(run_.view.normal);
    EXPECT_EQ(run_.view.downloadButtonClicks, 1);
}

// The dialog was busy with the run's own question: the watch changes
// nothing and its next tick asks.
TEST_F(UpdateStepMachineTest, TheEngineWatchAsksAgainWhenItsQuestionFoundTheDialogBusy)
{
    FakeRun run;
    run.timers.SetEnabled(EFormTimer::IcadRunTimer, true);
    run.ops.updatePending = run.ops.allDownloaded = true;
    run.dialogs.busy = 1;
    run.dialogs.answers = {false};
    run.machine.IcadRunTimerTimer();
    EXPECT_EQ(run.dialogs.notAsked, QStringList {kAskInstall});
    EXPECT_TRUE(run.timers.IsEnabled(EFormTimer::IcadRunTimer));
    EXPECT_FALSE(run.process.terminating);
    EXPECT_TRUE(run.ops.calls.isEmpty());
    run.machine.IcadRunTimerTimer();
    EXPECT_EQ(run.dialogs.asked, QStringList {kAskInstall});
    EXPECT_TRUE(run.process.terminating) << "the No given now";
}

TEST_F(UpdateStepMachineTest, ASilentRunEndsWhenTheEngineClosesDuringADownload)
{
    ::Setup.Silent = true;
    run_.timers.SetEnabled(EFormTimer::TimerCheckAccess, true);
    run_.ops.workerRunning = true;
    run_.ops.updatePending = run_.ops.allDownloaded = true;
    run_.machine.TimerCheckAccessTimer();
    EXPECT_TRUE(run_.dialogs.asked.isEmpty());
    EXPECT_EQ(run_.ops.calls, (QStringList {QStringLiteral("pause worker"), QStringLiteral("record last update"),
                                            QStringLiteral("aborted")}));
    EXPECT_TRUE(run_.process.terminating);
    EXPECT_FALSE(run_.timers.IsEnabled(EFormTimer::TimerCheckAccess));
}

TEST_F(UpdateStepMachineTest, TheAccessCheckOffersWhatWaitsAndEndsASilentRunOnNo)
{
    const struct {
        bool silent;
        bool install;
        bool terminates;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto &c : cases) {
        ::Setup.Silent = c.silent;
        FakeRun run;
        run.timers.SetEnabled(EFormTimer::TimerCheckAccess, true);
        run.view.normal = false;
        run.ops.updatePending = run.ops.allDownloaded = true;
        run.dialogs.answers = {c.install};
        run.machine.TimerCheckAccessTimer();
        EXPECT_EQ(run.dialogs.asked, QStringList {kAskInstall});
        EXPECT_TRUE(run.view.normal);
        EXPECT_EQ(run.view.downloadButtonClicks, c.install ? 1 : 0);
        EXPECT_EQ(run.process.terminating, c.terminates);
        EXPECT_EQ(run.timers.IsEnabled(EFormTimer::TimerCheckAccess), !c.install && !c.terminates);
        EXPECT_TRUE(run.poster.posted.isEmpty());
        EXPECT_FALSE(run.machine.FEngineTimerBusy);
    }
}

// A silent run whose files wait, with the engine closed: the access check
// comes between the machine's ticks and while its question and its install
// turn the event loop. The machine raises the window and asks once, installs
// through its own step 3 and ends with its end box; only then does the
// access check end the silent run, nothing waiting any more.
TEST_F(UpdateStepMachineTest, ASilentRunRaisedToAskInstallsThroughItsStepsAndEndsWithItsBox)
{
    ::Setup.Silent = true;
    FakeRun run;
    run.view.normal = false;
    run.ops.filesReady = run.ops.allDownloaded = run.ops.updatePending = true;
    run.dialogs.answers = {true};
    run.machine.StartUp();
    // Armed when the run let the design programs go.
    run.timers.SetEnabled(EFormTimer::TimerCheckAccess, true);
    ExpectInstalledThroughTheStepsBesideTheWatch(run, &TUpdateStepMachine::TimerCheckAccessTimer);
    EXPECT_EQ(run.dialogs.asked, (QStringList {kAskInstall, QStringLiteral("agreement")}));
    EXPECT_TRUE(run.machine.FEndMessageShown) << "closing would ask as if work ran";
    run.machine.TimerCheckAccessTimer();
    EXPECT_TRUE(run.process.terminating) << "the silent run does not end";
    EXPECT_FALSE(run.timers.IsEnabled(EFormTimer::TimerCheckAccess));
}

TEST_F(UpdateStepMachineTest, ASilentRunArmsTheAccessCheckWhenItLetsTheProgramsGo)
{
    ::Setup.Silent = true;
    run_.view.normal = false;
    run_.machine.PostRunMessage();
    EXPECT_TRUE(run_.timers.IsEnabled(EFormTimer::TimerCheckAccess));
    EXPECT_EQ(run_.poster.posted, Names({"C_UNLOCK", "C_RUN"}));
}

} // namespace
} // namespace uitest
