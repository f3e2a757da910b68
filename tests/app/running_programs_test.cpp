#include "environment/running_programs.h"
#include "platform/clock.h"
#include "platform/processes.h"
#include "tests/app/program_run.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using apptest::FakeProcess;
using testsupport::ScopedEnv;
using testsupport::TestEnvironment;

// Names carry this process's id: the process list is the whole machine's.
TEST(CountProcesses, CountsNamesContainingTheBaseNameInLowerCase)
{
    TestEnvironment env;
    const QString folder = env.FilePath(QStringLiteral("fake"));
    const QString pid = QString::number(QCoreApplication::applicationPid());
    FakeProcess plain(folder, QStringLiteral("zorv%1cad.exe").arg(pid));
    FakeProcess upper(folder + QStringLiteral("2"), QStringLiteral("ZorV%1CAD64.EXE").arg(pid));
    FakeProcess other(folder + QStringLiteral("3"), QStringLiteral("brzorv%1ca.exe").arg(pid));

    EXPECT_EQ(CountProcesses(QStringLiteral("zorv%1cad.exe").arg(pid)), 2);
    EXPECT_EQ(CountProcesses(QStringLiteral("ZORV%1CAD64").arg(pid)), 1);
}

// One look at the process list answers for both engines, the second as
// well as the first.
TEST(EngineCheck, ReadsTheProcessListOncePerCheck)
{
    TestEnvironment env;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString absent = QStringLiteral("zorv%1icad.exe").arg(pid);
    const QString running = QStringLiteral("zorv%1bricscad.exe").arg(pid);
    FakeProcess engine(env.FilePath(QStringLiteral("engine")), running);
    TEngineCheck check({absent, running});

    const int before = platform::ProcessListReadings();
    EXPECT_TRUE(check.IsRunning());
    EXPECT_EQ(platform::ProcessListReadings() - before, 1);
}

// The process list is read at most once per second: a drawing engine that
// starts or ends in between is seen only when the answer is 1000 ms old.
// "Running" answers are traced from the fifth on, "not running" always.
// The engine's name is this process's own: the process list is the whole
// machine's, and other test runs start engines of their own.
TEST(EngineCheck, ReusesItsAnswerFor1000MillisecondsAndTracesQuietly)
{
    TestEnvironment env;
    ScopedEnv trace("QUILLON_TRACE", QFile::encodeName(env.FilePath(QStringLiteral("trace.txt"))));
    uint32_t tick = 0xFFFFFE00u;  // the counter wraps during the test
    platform::SetTickSourceForTests([&tick] { return tick; });
    const QString engineFile = QStringLiteral("zorv%1icad.exe").arg(QCoreApplication::applicationPid());
    TEngineCheck check({engineFile});

    ASSERT_FALSE(check.IsRunning()) << "a drawing engine runs on this machine";
    {
        FakeProcess engine(env.FilePath(QStringLiteral("engine")), engineFile);
        tick += 999;
        EXPECT_FALSE(check.IsRunning());
        tick += 1;
        for (int i = 0; i < 5; ++i, tick += 1000)
            EXPECT_TRUE(check.IsRunning());
    }
    tick -= 500;
    EXPECT_TRUE(check.IsRunning());
    tick += 500;
    EXPECT_FALSE(check.IsRunning());
    platform::SetTickSourceForTests(nullptr);

    const QByteArray lines = testsupport::ReadFile(env.FilePath(QStringLiteral("trace.txt")));
    EXPECT_EQ(lines.count("SprawdzCzyUruchomionyIcad fail"), 2);
    EXPECT_EQ(lines.count("SprawdzCzyUruchomionyIcad true"), 1);
}
