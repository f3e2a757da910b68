/*
 * Checks that this process is found by its pid under the test binary's name, directly and in the
 * process list, and that a negative pid gives no name.
 */
#include "platform/processes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(Processes, FindsThisProcessByItsArgv0)
{
    const QString own = platform::ProcessExeName(::getpid());
    EXPECT_EQ(own, QStringLiteral("quillon_platform_tests"));
    bool seen = false;
    for (const auto &p : platform::ListProcesses())
        seen = seen || (p.pid == ::getpid() && p.exeName == own);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(platform::ProcessExeName(-5).isEmpty());
}
