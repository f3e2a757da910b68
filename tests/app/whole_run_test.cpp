// The assembled program, offscreen, through a whole update run against the
// test server serving the sample offer from the product's own folder.
#include "tests/app/served_offer.h"

#include "environment/my_setup.h"
#include "platform/window_messages.h"
#include "tests/connection/usage_store_fixture.h"
#include "tests/server/test_server.h"
#include "tests/support/sample_offer.h"
#include "tests/support/test_environment.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <unistd.h>

namespace apptest {
namespace {

constexpr platform::WindowMessage kPrivateMessage = 45102;

std::string SampleOfferModule()
{
    return testsupport::SampleOffer::kModule.toStdString();
}
const QString kDebugDialogLine = QStringLiteral("no window for the debug options \"\": closed");

class WholeRun : public testing::Test {
protected:
    void SetUp() override
    {
        program_.InstallProgram();
        ServeSampleOffer(program_, offer_, server_, servers_);
        designPrograms_ = std::make_unique<platform::WindowMessageListener>(QStringLiteral("TFakeForm"));
    }

    // The design programs' socket is short, as a socket's is: it is read as
    // the run goes.
    void Drain()
    {
        while (const auto datagram = designPrograms_->Receive(0))
            posted_.append(datagram->section(QLatin1Char(' '), 0, 0));
    }
    std::vector<std::string> Targets() const
    {
        std::vector<std::string> targets;
        for (const auto &request : server_.Requests())
            targets.push_back(request.path == "/update7/download.php" ? request.path : request.target);
        return targets;
    }
    bool Requested(const std::string &target) const
    {
        const auto targets = Targets();
        return std::find(targets.begin(), targets.end(), target) != targets.end();
    }
    // A run that nobody closes, with counters of a design program waiting
    // to be reported.
    void RunWithWaitingCounters()
    {
        testsupport::WriteFile(program_.FilePath(QStringLiteral("Temp/cdb.ms")),
                               conntest::UsageRecord(1, conntest::UsagePayload({QStringLiteral("Kuchnia")},
                                                                               {QStringLiteral("2024-01-02")},
                                                                               {QStringLiteral("3")})));
        program_.CloseWindowWhen([] { return false; });
        const RunResult run = program_.Run({});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    }
    // Without a display and without a chosen language the run speaks the
    // locale's; the runs below are read in Polish, the product's own.
    testsupport::ScopedEnv allLocale_{"LC_ALL", "pl_PL.UTF-8"};
    testsupport::ScopedEnv langLocale_{"LANG", "pl_PL.UTF-8"};
    ProgramFolder program_;
    testserver::TestServer server_;
    testsupport::SampleOffer offer_ = testsupport::SampleOffer::Make();
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> servers_;
    std::unique_ptr<platform::WindowMessageListener> designPrograms_;
    QStringList posted_;
};

// In order, with the banner list and the statistics between them.
const std::vector<std::string> kRunRequests = {
    "/update7-general.php",                 // the server check
    "/update6-bazy.php?lang=0",             // the databases on offer
    "/index-test.php",                      // the product's section
    "/files-zorvferrin.php",                // its file list
    "/update7-general.php?add",             // the download window takes the slot
    "/update6/saveLog.php?ucid=XXXXX",
    "/update7-general.php?sub",             // and gives it back at the job's end
};

TEST_F(WholeRun, AVisibleRunAsksTheServerDownloadsInstallsAndComesToRest)
{
    ASSERT_FALSE(ProgramValueExists(kLastUpdateValue));
    program_.CloseWindowWhen([this] {
        Drain();
        return Requested("/update7-general.php?sub") && program_.LastTracedStep() == 14;
    });

    const RunResult run = program_.Run({});
    Drain();

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    const auto targets = Targets();
    auto at = targets.begin();
    for (const std::string &expected : kRunRequests) {
        at = std::find(at, targets.end(), expected);
        ASSERT_NE(at, targets.end()) << "missing or out of order: " << expected;
    }
    EXPECT_EQ(testsupport::ReadFile(program_.FilePath(testsupport::SampleOffer::kModule)), offer_.offeredModule);
    // The design programs hear of the server check and are let go after it.
    ASSERT_FALSE(posted_.isEmpty());
    EXPECT_TRUE(posted_.contains(QStringLiteral("C_ALIVE")));
    const qsizetype unlock = posted_.indexOf(QStringLiteral("C_UNLOCK"));
    ASSERT_GE(unlock, 0);
    EXPECT_EQ(posted_.value(unlock + 1), QStringLiteral("C_RUN"));
    // A normal end writes the settings, and with nothing left to install
    // the date of this update.
    EXPECT_TRUE(ProgramValueExists(QStringLiteral("Version")));
    EXPECT_TRUE(ProgramValueExists(kLastUpdateValue));
}

// Containers, CI and kiosk machines run the program as root, where the
// banner strip's browser cannot start with its sandbox: the strip does
// without it and the run is the same.
TEST_F(WholeRun, AStartAsRootCompletesWithoutTheBrowser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "not root";
    program_.CloseWindowWhen([this] { return program_.LastTracedStep() == 14; });

    const RunResult run = program_.Run({});

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    EXPECT_TRUE(Requested("/update7-general.php?sub"));
    EXPECT_EQ(testsupport::ReadFile(program_.FilePath(testsupport::SampleOffer::kModule)), offer_.offeredModule);
    EXPECT_EQ(program_.CountTraceLines(QStringLiteral("the banner strip shows without its browser")), 1);
    EXPECT_FALSE(run.errorOutput.contains("zygote"));
}

// Nobody closes the window: the run ends by itself once its work is over,
// with a code that says everything went in and one line that says what.
TEST_F(WholeRun, WithoutADisplayTheRunEndsByItselfWithItsSummary)
{
    program_.CloseWindowWhen([] { return false; });

    const RunResult run = program_.Run({});

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    EXPECT_TRUE(run.errorOutput.contains("Quillon: installed: " + SampleOfferModule() + "; failed: nothing; log: "))
        << run.errorOutput.toStdString();
    EXPECT_EQ(testsupport::ReadFile(program_.FilePath(testsupport::SampleOffer::kModule)), offer_.offeredModule);
    EXPECT_TRUE(Requested("/update7-general.php?sub"));
}

// The client identifier comes from the program key. With it, the usage
// report goes and the download log names it, encoded as the posted forms
// encode it (the ANSI code page); without it, the placeholder and no report.
TEST_F(WholeRun, AClientIdentifierOfTheProgramKeyTagsTheReports)
{
    SetProgramValue(QStringLiteral("ClientId"), QStringLiteral(u"Łódź&1"));
    RunWithWaitingCounters();
    EXPECT_TRUE(Requested("/update6/saveLog.php?ucid=%A3%F3d%9F%261"));
    const auto reports = server_.RequestsTo("/update6/saveUsage.php");
    ASSERT_FALSE(reports.empty());
    for (const auto &report : reports)
        EXPECT_EQ(report.body.rfind("ucid=%A3%F3d%9F%261&", 0), 0u) << report.body;
}

TEST_F(WholeRun, WithoutAClientIdentifierThePlaceholderAndNoUsageReport)
{
    RunWithWaitingCounters();
    EXPECT_TRUE(Requested("/update6/saveLog.php?ucid=XXXXX"));
    EXPECT_TRUE(server_.RequestsTo("/update6/saveUsage.php").empty());
}

// The request counts only between the window's start-up and the server
// check, so it is sent again and again until the run is past them.
TEST_F(WholeRun, ThePrivateMessageQAsksForTheDebugOptionsOnce)
{
    int sent = 0;
    program_.CloseWindowWhen([&] {
        const int step = program_.LastTracedStep();
        if (step < 2) {
            const auto window = platform::FindWindow(QStringLiteral("TFormStart"));
            sent += window && platform::PostMessage(*window, kPrivateMessage, 'Q', 0) ? 1 : 0;
            return false;
        }
        return step == 14;
    });

    const RunResult run = program_.Run({});

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(sent, 2);
    const QStringList trace = program_.Trace().split(QLatin1Char('\n'));
    EXPECT_EQ(trace.count(kDebugDialogLine), 1);
    // Before the steps that look for something to install.
    const qsizetype next = trace.indexOf(QStringLiteral("step: "), trace.indexOf(kDebugDialogLine));
    ASSERT_GE(next, 0);
    EXPECT_LT(trace.value(next + 1).toInt(), 2);
}

} // namespace
} // namespace apptest
