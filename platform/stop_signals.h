#pragma once

#include <functional>
#include <memory>

#include <csignal>

class QSocketNotifier;

namespace platform {

// Ctrl-C (SIGINT) and SIGTERM as a request to stop, one path for every moment
// of the run: CatchStopSignals, first thing in main, makes the handler note
// the signal (and unblocks both, whatever mask we were started with), so one
// that comes while the program still starts is kept, not fatal; once the
// event loop runs, a StopSignals object hands the signal (also one noted
// before it was made) to `onStop` on its thread, from the loop, so the run
// ends through its own close routine instead of dying in the middle of a
// download or an installation. After the first one, a second stop signal ends
// the process at once, as a user who presses Ctrl-C again expects.
void CatchStopSignals();

// Puts our handler back on both signals when a library has put its own there
// (Firebird's client does, to shut its engine down): the engine then never
// takes a stop meant for the run. Nothing when CatchStopSignals has not run.
void KeepStopSignals();

// The first stop signal received since CatchStopSignals; 0 before any.
int StopSignalReceived();

// One object at a time; when it goes, the signals go back to what they were
// before CatchStopSignals, unless a second signal or another library has
// changed them since.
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
};

} // namespace platform
