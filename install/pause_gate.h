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
    void Open();
    // Opens the gate for good: a cancelled worker must never wait again.
    void Release();
    bool IsClosed() const { return closed_.load(); }
    // True while a worker waits at the gate.
    bool IsHolding() const { return holding_.load() > 0; }

    // The worker's side: returns at once while the gate is open, else waits
    // until it opens, it is released or `stopped` says true (looked at every
    // kStopPoll). True when the worker may go on, false when it was stopped.
    bool Pass(const std::function<bool()> &stopped);

    static constexpr std::chrono::milliseconds kStopPoll {20};

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    std::atomic<bool> closed_ {false};
    std::atomic<bool> released_ {false};
    std::atomic<int> holding_ {0};
};
