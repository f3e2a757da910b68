/*
 * Drives whole update runs over the sample offer and checks what each leaves behind. Each test
 * sets the run's conditions on the fixture's fakes and lets RunToRest tick the step machine,
 * carrying any download job against the test server to its end. It then compares the installed
 * module, the questions asked, the window messages posted, the server's request paths and the
 * steps the trace names. kRunRequests is the request order shared by runs that download the module
 * once.
 */
#include "tests/ui/update_run_fixture.h"

#include <gtest/gtest.h>

namespace uitest {
namespace {

using UpdateRunTest = UpdateRunFixture;

// The request order of a run that downloads the module once.
const std::vector<std::string> kRunRequests = {
    "/update7-general.php",           // the server check
    "/update6-bazy.php?lang=1",       // the database check
    "/index-test.php",                // the files tree
    "/files-zorvferrin.php?lang=1",
    "/update7-general.php?add",       // the download window takes the slot
    "/saveLog.php?ucid=XXXXX",
    "/update7/download.php",          // one range
    "/update7-general.php?sub",       // the job's end gives it back
};

TEST_F(UpdateRunTest, AVisibleRunDownloadsAndInstallsTheNewerModule)
{
    // Stores LastUpdate first, so the check after the run shows that the download removed it.
    WriteLastUpdate();
    RunToRest();
    EXPECT_EQ(machine_->FUpdateStep, EUpdateStep::Idle);
    EXPECT_TRUE(machine_->FStepDone.all());
    EXPECT_FALSE(timers_.IsEnabled(EFormTimer::BeginTimer));
    EXPECT_EQ(ReadFile(Installed()), offer_.offeredModule);
    EXPECT_EQ(view_.downloads, std::vector<int32_t> {0});
    EXPECT_EQ(dialogs_.asked, QStringList {QStringLiteral("agreement")});
    EXPECT_EQ(dialogs_.infos.size(), 1) << "the end-of-run information";
    EXPECT_EQ(Posted(), Names({"C_ALIVE", "C_UNLOCK", "C_RUN", /* the range */ "C_UNLOCK", "C_RUN", "C_LOCK",
                               "C_UNLOCK", "C_RUN", "C_UNLOCK", "C_RUN"}));
    EXPECT_EQ(Requests(), kRunRequests);
    // The first pass rests after steps 4 and 6 while the job downloads; once the job ends the
    // machine resumes at step 3, the install, and passes 4 and 6 again before the end.
    EXPECT_EQ(Steps(), (std::vector<int> {1, 8, 9, 10, 4, 6, 3, 4, 6, 7, 14}));
    const QStringList trace = Trace();
    // The download check must follow the database check, with the files check straight after it.
    const qsizetype takeUp = trace.indexOf(QStringLiteral("IsDownloadOver"));
    EXPECT_GT(takeUp, trace.indexOf(QStringLiteral("asBazyCheck")));
    EXPECT_EQ(trace.value(takeUp + 1), QStringLiteral("AreFilesDownloaded"));

    EXPECT_FALSE(LastUpdateExists()) << "a download clears it";
    manager_->RecordLastUpdate();   // as the program's end does
    EXPECT_TRUE(LastUpdateExists());
}

// The engine runs while the run starts and closes during the download.
TEST_F(UpdateRunTest, ASilentRunAsksOnceTheEngineHasClosedAndANoLetsTheProgramsGo)
{
    ::Setup.Silent = true;
    view_.normal = false;
    engine_.running = true;
    // The engine closes only as the download job starts, so the silent run's question comes after
    // the download.
    view_.onDownload = [this](int32_t jobType) {
        StartJob(jobType);
        engine_.running = false;
    };
    // The one scripted answer, No, declines the install, so the offered module stays out.
    dialogs_.answers = {false};
    RunToRest();
    EXPECT_TRUE(machine_->FStepDone.all());
    EXPECT_EQ(ReadFile(Installed()), offer_.installedModule);
    EXPECT_EQ(dialogs_.asked.size(), 1);
    EXPECT_TRUE(timers_.IsEnabled(EFormTimer::TimerCheckAccess)) << "armed while the engine ran";
    EXPECT_EQ(Posted(), Names({"C_ALIVE", "C_UNLOCK", "C_RUN", /* the range */ "C_UNLOCK", "C_RUN", "C_LOCK",
                               "C_HIDE", "C_UNLOCK", "C_UNLOCK", "C_RUN", "C_UNLOCK", "C_RUN"}));
    EXPECT_EQ(Requests(), kRunRequests);
    // No step 3 appears: the declined install leaves step 6 repeated.
    EXPECT_EQ(Steps(), (std::vector<int> {1, 8, 9, 10, 4, 6, 6, 7, 14}));
    manager_->RecordLastUpdate();
    // The downloaded module still waits, so recording the last update writes nothing.
    EXPECT_FALSE(LastUpdateExists()) << "the module waits";
}

TEST_F(UpdateRunTest, ASilentRunToldYesShowsTheAgreementAndInstalls)
{
    ::Setup.Silent = true;
    view_.normal = false;
    // Yes to the install question leads to the agreement, the second question asked.
    dialogs_.answers = {true};
    RunToRest();
    EXPECT_TRUE(machine_->FStepDone.all());
    EXPECT_EQ(ReadFile(Installed()), offer_.offeredModule);
    EXPECT_EQ(dialogs_.asked.size(), 2);
    EXPECT_EQ(dialogs_.asked.last(), QStringLiteral("agreement"));
    EXPECT_EQ(Posted(), Names({"C_ALIVE", "C_UNLOCK", "C_RUN", "C_UNLOCK", "C_RUN", "C_LOCK", "C_HIDE", "C_LOCK",
                               "C_UNLOCK", "C_RUN", "C_UNLOCK", "C_RUN"}));
    EXPECT_FALSE(view_.balloons.isEmpty()) << "while the window was in the tray";
}

} // namespace
} // namespace uitest
