#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Where a worker stops while the main thread wants it to hold still. No
// thread is ever suspended from outside: the worker passes the gate at the
// points where it also looks at its stop flag, and waits there while the gate
// is closed. A stop (the predicate handed to Pass) or Release lets every
// waiter through and keeps the gate open, so a held worker always ends.
class TPauseGate {
public:
    // The main thread's side.
    void Close();
    // Closes the gate and returns once the worker holds still: waiting at the
    // gate or parked, or `idle` says true (a worker not started or finished
    // touches nothing either). What the worker wrote before is then seen
    // whole by the caller. Returns at once on a released gate.
    void CloseAndWait(const std::function<bool()> &idle);
    void Open();
    // Opens the gate for good: a cancelled worker must never wait again.
    void Release();
    bool IsClosed() const { return closed_.load(); }
    // True while a worker waits at the gate or is parked.
    bool IsHolding() const { return holding_.load() > 0; }

    // The worker's side of a wait for the main thread (a question): it
    // counts as held meanwhile, and must Pass the gate before it goes on.
    void Park();
    void Unpark();

    // The worker's side: returns at once while the gate is open, else waits
    // until it opens, it is released or `stopped` says true (looked at every
    // kStopPoll). True when the worker may go on, false when it was stopped.
    bool Pass(const std::function<bool()> &stopped);

    static constexpr std::chrono::milliseconds kStopPoll {20};

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    std::condition_variable held_;
    std::atomic<bool> closed_ {false};
    std::atomic<bool> released_ {false};
    std::atomic<int> holding_ {0};
};
