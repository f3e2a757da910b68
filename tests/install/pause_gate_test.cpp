#include "install/main_thread_call.h"
#include "install/pause_gate.h"
#include "tests/support/test_application.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace installtest {
namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()> &done)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(PauseGate, HoldsWhileClosedAndLetsThroughWhenOpened)
{
    TPauseGate gate;
    EXPECT_TRUE(gate.Pass(nullptr));
    gate.Close();
    std::atomic<bool> passed {false};
    std::thread worker([&] { passed = gate.Pass([] { return false; }); });
    ASSERT_TRUE(WaitFor([&] { return gate.IsHolding(); }));
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(passed);
    gate.Open();
    worker.join();
    EXPECT_TRUE(passed);
    EXPECT_FALSE(gate.IsHolding());
}

// A stop set by someone who knows nothing of the gate ends the wait too; a
// released gate never holds again.
TEST(PauseGate, StopAndReleaseLetAHeldWorkerGo)
{
    TPauseGate gate;
    gate.Close();
    std::atomic<bool> stop {false};
    auto held = std::async(std::launch::async, [&] { return gate.Pass([&] { return stop.load(); }); });
    ASSERT_TRUE(WaitFor([&] { return gate.IsHolding(); }));
    stop = true;
    EXPECT_FALSE(held.get());
    EXPECT_FALSE(gate.Pass([&] { return stop.load(); }));

    auto second = std::async(std::launch::async, [&] { return gate.Pass(nullptr); });
    ASSERT_TRUE(WaitFor([&] { return gate.IsHolding(); }));
    gate.Release();
    EXPECT_TRUE(second.get());
    gate.Close();
    EXPECT_FALSE(gate.IsClosed());
    EXPECT_TRUE(gate.Pass(nullptr));
}

TEST(MainThreadCall, AskedAtOnceOnTheMainThread)
{
    EXPECT_TRUE(IsMainThread());
    EXPECT_EQ(AskOnMainThread([] { return 4; }, [] { return true; }, 2), 4);
}

// A stop that comes while the question waits in the queue keeps it from
// being shown even before the asker looks again: the main thread looks for
// itself and lets the asker go.
TEST(MainThreadCall, AQuestionWithdrawnInTheQueueIsNeverShown)
{
    testsupport::EnsureApplication<QCoreApplication>();
    std::atomic<bool> stop {false};
    std::atomic<bool> shown {false};
    // Only the main thread sees the stop, as when it comes between two of
    // the asker's looks.
    auto answer = std::async(std::launch::async, [&] {
        return AskOnMainThread([&] { shown = true; return 4; }, [&] { return IsMainThread() && stop.load(); }, 2);
    });
    stop = true;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (answer.wait_for(1ms) != std::future_status::ready && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents();
    ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(answer.get(), 2);
    EXPECT_FALSE(shown);
}

// With no application there is no event loop to carry the question, and no
// dialog either: the hook answers where it is asked.
TEST(MainThreadCall, WithoutAnApplicationTheCallerIsAsked)
{
    if (QCoreApplication::instance())
        GTEST_SKIP() << "an application object exists in this process";
    bool asked = false;
    auto answer = std::async(std::launch::async, [&] {
        return AskOnMainThread([&] { asked = true; return 4; }, [] { return false; }, 2);
    });
    EXPECT_EQ(answer.get(), 4);
    EXPECT_TRUE(asked);
}

} // namespace
} // namespace installtest
