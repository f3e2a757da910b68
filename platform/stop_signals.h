#pragma once

#include <functional>
#include <memory>

#include <csignal>

class QSocketNotifier;

namespace platform {

// Ctrl-C (SIGINT) and SIGTERM as a request to stop: the handler only notes
// the signal, and `onStop` runs later on the thread that made the object,
// from its event loop, so the run can end through its own close routine
// instead of dying in the middle of a download or an installation. After the
// first one, a second stop signal ends the process at once, as a user who
// presses Ctrl-C again expects. One object at a time; the previous handlers
// come back when it goes.
class StopSignals {
public:
    explicit StopSignals(std::function<void(int signal)> onStop);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // The first stop signal received; 0 before any.
    int Received() const;

private:
    void Deliver();

    std::function<void(int)> onStop_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction oldInterrupt_ {};
    struct sigaction oldTerminate_ {};
};

} // namespace platform
