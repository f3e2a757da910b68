#include "tests/app/program_run.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using apptest::ProgramFolder;

// A run stopped at its time takes its children with it: `timeout
// --foreground` stays in the run's group and waits on a child of its own,
// which killing the run alone would leave running, parented to init.
TEST(ProgramRun, ARunPastItsTimeEndsWithTheChildrenItStarted)
{
    const QString timeout = QStandardPaths::findExecutable(QStringLiteral("timeout"));
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(timeout.isEmpty());
    ASSERT_FALSE(sleep.isEmpty());
    ProgramFolder program;
    program.InstallCopyOf(timeout, QStringLiteral("waiter"));
    program.InstallCopyOf(sleep, QStringLiteral("sleeper"));
    const QString sleeper = program.FilePath(QStringLiteral("sleeper"));
    bool childSeen = false;
    // Never sent: the check only watches for the child while the run lasts.
    program.SignalWhen(SIGCONT, [&] {
        childSeen = childSeen || !apptest::MapsOfProgram(sleeper).isEmpty();
        return false;
    });
    program.SetRunTimeout(5000);
    // Long enough to outlast the wait for the folder's programs to end, and
    // no longer: a child this test fails to stop ends by itself soon after.
    const QString seconds = QStringLiteral("120");
    const apptest::RunResult result
        = program.Run({QStringLiteral("--foreground"), seconds, sleeper, seconds}, QStringLiteral("waiter"));
    EXPECT_FALSE(result.finished);
    EXPECT_TRUE(childSeen);
    EXPECT_TRUE(program.WaitForProgramsToEnd());
}

} // namespace
