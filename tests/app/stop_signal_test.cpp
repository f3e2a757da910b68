// The assembled program stopped from outside (Ctrl-C, SIGTERM) in the middle
// of its download: it ends through its own close routine, so nothing is
// installed half-way, the download slot goes back to the server and the
// settings of a normal end are written; without a display the run still
// leaves its summary line.
#include "tests/app/served_offer.h"

#include "environment/my_setup.h"
#include "tests/server/range_scripts.h"
#include "tests/server/test_server.h"
#include "tests/support/sample_offer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>

namespace apptest {
namespace {

constexpr int kHoldMs = 60000;

class StopSignal : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        program_.InstallProgram();
        ServeSampleOffer(program_, offer_, server_, servers_);
        // The module's download waits here until the program was signalled.
        server_.Handle(std::string(testserver::kHostScriptPath), [this](const testserver::RecordedRequest &request) {
            held_ = true;
            const QDeadlineTimer deadline(kHoldMs);
            while (!released_ && !deadline.hasExpired())
                QThread::msleep(10);
            return testserver::ServeRangeScript(server_.Store(), request).value_or(testserver::Reply::Error(404));
        });
    }
    void TearDown() override
    {
        released_ = true;
        server_.RemoveHandler(std::string(testserver::kHostScriptPath));
    }

    std::vector<std::string> Targets() const
    {
        std::vector<std::string> targets;
        for (const auto &request : server_.Requests())
            targets.push_back(request.target);
        return targets;
    }

    ProgramFolder program_;
    testserver::TestServer server_;
    testsupport::SampleOffer offer_ = testsupport::SampleOffer::Make();
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> servers_;
    std::atomic<bool> held_ {false};
    std::atomic<bool> released_ {false};
};

// What every stopped run leaves, whatever moment the stop came at: the
// signal's exit code, the settings of a normal end, and, as nobody watches
// the run (no display), its summary line on stderr and in its log.
void ExpectStoppedRun(const RunResult &run, int signal)
{
    ASSERT_TRUE(run.finished);
    ASSERT_TRUE(run.normalExit) << "killed by the signal";
    EXPECT_EQ(run.exitCode, 128 + signal) << run.errorOutput.toStdString();
    EXPECT_TRUE(ProgramValueExists(QStringLiteral("Version")));
    const QStringList summaries = QString::fromLocal8Bit(run.errorOutput)
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                      .filter(QRegularExpression(QStringLiteral("^Quillon: installed: ")));
    ASSERT_EQ(summaries.size(), 1) << run.errorOutput.toStdString();
    EXPECT_TRUE(summaries.front().contains(QStringLiteral("; stopped: interrupted; log: "))) << summaries.front().toStdString();
    const QString log = summaries.front().section(QStringLiteral("; log: "), 1);
    EXPECT_TRUE(QString::fromUtf8(testsupport::ReadFile(log)).contains(summaries.front())) << log.toStdString();
}

TEST_P(StopSignal, EndsTheRunThroughItsCloseRoutine)
{
    const int signal = GetParam();
    program_.CloseWindowWhen([] { return false; });
    // The download stays held while the program ends: it must not wait for it.
    program_.SignalWhen(signal, [this] { return held_.load(); });

    const RunResult run = program_.Run({});

    ASSERT_TRUE(held_) << "the download never began; exit " << run.exitCode << ", stderr:\n" << run.errorOutput.toStdString();
    ExpectStoppedRun(run, signal);
    // The slot taken for the download is given back once stopped.
    const auto targets = Targets();
    const auto add = std::find(targets.begin(), targets.end(), "/update7-general.php?add");
    ASSERT_NE(add, targets.end());
    EXPECT_NE(std::find(add, targets.end(), "/update7-general.php?sub"), targets.end());
    // Nothing was installed.
    EXPECT_EQ(testsupport::ReadFile(program_.FilePath(testsupport::SampleOffer::kModule)), offer_.installedModule);
}

// A stop that comes before the program could have set anything up (here it
// is already there at its exec) is kept and ends the run as a later one does.
TEST_P(StopSignal, AStopAtTheStartEndsTheRunTheSameWay)
{
    const int signal = GetParam();
    program_.CloseWindowWhen([] { return false; });
    program_.SignalBeforeStart(signal);
    const RunResult run = program_.Run({});
    ExpectStoppedRun(run, signal);
    EXPECT_FALSE(held_) << "the run went on to download";
}

INSTANTIATE_TEST_SUITE_P(CtrlCAndTerminate, StopSignal, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

} // namespace
} // namespace apptest
