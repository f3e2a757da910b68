// What a run writes to stderr when nobody asked for its traces: a run
// without a display its summary line, a visible run nothing, whatever Qt and
// the banner strip's web engine have to say on the way (the engine's
// description of its context, its graphics errors, Qt's warning about a
// missing XDG_RUNTIME_DIR). Each run goes as an ordinary user, for whom the
// strip's browser starts, and without XDG_RUNTIME_DIR, as a run under
// `su -` does; what Qt says then reaches the trace once one is asked for.
#include "tests/app/program_run.h"
#include "tests/app/served_offer.h"

#include "tests/server/test_server.h"
#include "tests/support/sample_offer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

namespace apptest {
namespace {

class QuietRun : public testing::Test {
protected:
    void SetUp() override
    {
        program_.InstallProgram();
        program_.RunUnprivileged();
        program_.LeaveOutOfEnvironment(QStringLiteral("XDG_RUNTIME_DIR"));
        ServeSampleOffer(program_, offer_, server_, addresses_);
    }
    static QStringList Lines(const RunResult &run)
    {
        return QString::fromLocal8Bit(run.errorOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool ModuleInstalled() const
    {
        return testsupport::ReadFile(program_.FilePath(testsupport::SampleOffer::kModule)) == offer_.offeredModule;
    }

    ProgramFolder program_;
    testsupport::SampleOffer offer_ = testsupport::SampleOffer::Make();
    testserver::TestServer server_;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> addresses_;
};

TEST_F(QuietRun, WithoutADisplayItSaysOnlyItsSummary)
{
    program_.LeaveOutOfEnvironment(QStringLiteral("QUILLON_TRACE"));
    program_.CloseWindowWhen([] { return false; });

    const RunResult run = program_.Run({});

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    const QStringList lines = Lines(run);
    ASSERT_EQ(lines.size(), 1) << run.errorOutput.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Quillon: installed: ") + testsupport::SampleOffer::kModule))
        << lines[0].toStdString();
}

// On a display the run stays until it is ended; it is ended from a terminal
// once the strip's browser is in the process and the module went in.
TEST_F(QuietRun, OnADisplayItSaysNothing)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display; QuietRunOnScreen runs it on a virtual one";
    program_.SetDisplayPlatform(QStringLiteral("xcb"));
    // The language was chosen at an earlier start, so no question waits.
    testsupport::WriteFile(program_.FilePath(QStringLiteral("jezyk.ini")), "[jezyki]\r\ndomyslny=lang0\r\n");
    // As a run started by hand: the web engine may try the graphics card.
    program_.LeaveOutOfEnvironment(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    // Under load an ordinary user's visible run, whose strip starts the web
    // engine, takes more than the default minute.
    program_.SetRunTimeout(240000);
    const QString program = program_.FilePath(QStringLiteral("Quillon.exe"));
    // The strip's browser is made once the strip shows, which may come after
    // the run's last request: the program's memory map is watched instead.
    bool engineLoaded = false;
    program_.CloseWindowWhen([] { return false; });
    program_.SignalWhen(SIGTERM, [&] {
        engineLoaded = engineLoaded || MapsOfProgram(program).contains("libQt6WebEngineCore");
        return engineLoaded && ModuleInstalled();
    });

    program_.LeaveOutOfEnvironment(QStringLiteral("QUILLON_TRACE"));
    const RunResult quiet = program_.Run({});

    ASSERT_TRUE(quiet.finished) << quiet.errorOutput.toStdString();
    EXPECT_EQ(quiet.exitCode, 128 + SIGTERM) << quiet.errorOutput.toStdString();
    ASSERT_TRUE(engineLoaded);
    EXPECT_EQ(quiet.errorOutput.toStdString(), "");
}

// The processes whose Chromium lines ("[pid:thread:date/time:LEVEL:file(line)] text") the text
// holds.
QSet<QString> EngineProcesses(const QString &text)
{
    static const QRegularExpression line(
        QStringLiteral("^\\[(\\d+):\\d+:\\d{4}/\\d{6}\\.\\d{6}:[A-Z0-9]+:[^\\]]+\\(\\d+\\)\\] "),
        QRegularExpression::MultilineOption);
    QSet<QString> processes;
    for (const QRegularExpressionMatch &match : line.globalMatch(text))
        processes.insert(match.captured(1));
    return processes;
}

// With a trace file the web engine's own lines, of the program's process and
// of the helpers it starts, go there, and still nothing to stderr. The engine
// is made to say something (its verbose lines) as soon as it starts; the run
// is ended once lines of two of its processes are in the trace (or half a
// minute after the engine came in, when they are not).
TEST_F(QuietRun, OnADisplayATraceFileKeepsTheEnginesLines)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display; QuietRunOnScreen runs it on a virtual one";
    program_.SetDisplayPlatform(QStringLiteral("xcb"));
    testsupport::WriteFile(program_.FilePath(QStringLiteral("jezyk.ini")), "[jezyki]\r\ndomyslny=lang0\r\n");
    program_.SetEnvironment(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu --enable-logging --v=1"));
    program_.SetRunTimeout(240000);
    const QString program = program_.FilePath(QStringLiteral("Quillon.exe"));
    QDeadlineTimer engineWait;
    program_.CloseWindowWhen([] { return false; });
    program_.SignalWhen(SIGTERM, [&] {
        if (engineWait.isForever() && MapsOfProgram(program).contains("libQt6WebEngineCore"))
            engineWait.setRemainingTime(30000);
        return !engineWait.isForever() && ModuleInstalled()
            && (EngineProcesses(program_.Trace()).size() >= 2 || engineWait.hasExpired());
    });

    const RunResult traced = program_.Run({});

    ASSERT_TRUE(traced.finished) << traced.errorOutput.toStdString();
    EXPECT_EQ(traced.exitCode, 128 + SIGTERM) << traced.errorOutput.toStdString();
    ASSERT_FALSE(engineWait.isForever());
    EXPECT_EQ(traced.errorOutput.toStdString(), "");
    EXPECT_GE(EngineProcesses(program_.Trace()).size(), 2) << program_.Trace().toStdString();
}

// A display number nobody serves on this machine: no X socket or lock file
// of that number.
QString UnservedDisplay()
{
    for (int number = 4321; number < 5321; ++number) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
            && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            return QStringLiteral(":%1").arg(number);
    }
    return {};
}

// A display that cannot be reached (an ssh session without X forwarding)
// ends the run at once with one line that names it, not with an abort.
TEST(UnreachableDisplay, EndsTheRunWithOneLineNamingIt)
{
    ProgramFolder program;
    program.InstallProgram();
    program.LeaveOutOfEnvironment(QStringLiteral("QT_QPA_PLATFORM"));
    program.LeaveOutOfEnvironment(QStringLiteral("WAYLAND_DISPLAY"));
    program.LeaveOutOfEnvironment(QStringLiteral("QUILLON_TRACE"));
    const QString display = UnservedDisplay();
    ASSERT_FALSE(display.isEmpty());
    testsupport::ScopedEnv unreachable("DISPLAY", display.toLocal8Bit());

    const RunResult run = program.Run({});

    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.normalExit) << run.errorOutput.toStdString();
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = QString::fromLocal8Bit(run.errorOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << run.errorOutput.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Quillon 7.0: Cannot connect to the display %1.").arg(display)))
        << lines[0].toStdString();
}

} // namespace
} // namespace apptest
