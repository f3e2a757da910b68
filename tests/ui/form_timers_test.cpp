/*
 * Checks that TFormTimers creates five timers disabled, with intervals of 500 for BeginTimer, 1000
 * for ProgressBarTimer and IcadRunTimer, and 2000 for the other two. A second test checks that a
 * handler runs from the event loop and may switch its own timer off.
 */
#include "tests/support/test_application.h"
#include "ui/form_timers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace uitest {
namespace {

TEST(FormTimers, DisabledAtCreationWithTheRunsIntervals)
{
    // An application object exists before the timers, so the event loop below can deliver their
    // ticks.
    testsupport::EnsureApplication<QCoreApplication>();
    TFormTimers timers;
    const struct {
        EFormTimer timer;
        int interval;
    } cases[] = {{EFormTimer::BeginTimer, 500}, {EFormTimer::ProgressBarTimer, 1000}, {EFormTimer::IcadRunTimer, 1000},
                 {EFormTimer::TimerCheckAccess, 2000}, {EFormTimer::ExitTimer, 2000}};
    for (const auto &c : cases) {
        EXPECT_FALSE(timers.IsEnabled(c.timer));
        EXPECT_EQ(timers.Interval(c.timer), c.interval);
    }
}

// The machine's tick switches its own timer off from inside its handler.
TEST(FormTimers, AHandlerRunsOnItsTimerAndMayStopIt)
{
    testsupport::EnsureApplication<QCoreApplication>();
    TFormTimers timers;
    int ticks = 0;
    timers.SetHandler(EFormTimer::BeginTimer, [&] {
        ++ticks;
        timers.SetEnabled(EFormTimer::BeginTimer, false);
    });
    timers.SetEnabled(EFormTimer::BeginTimer, true);
    EXPECT_TRUE(timers.IsEnabled(EFormTimer::BeginTimer));
    // Events are pumped 50 at a time until the first tick or a 10000 deadline. A count of exactly
    // one shows no second tick came in that pass.
    for (const QDeadlineTimer deadline(10000); ticks == 0 && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timers.IsEnabled(EFormTimer::BeginTimer));
}

} // namespace
} // namespace uitest
