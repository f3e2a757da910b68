/*
 * Turns SIGINT and SIGTERM into a stop request that is acted on once. The handler records the
 * first signal in gFirstSignal, puts the default action back on both signals so that a second one
 * ends the process, and writes a byte to the wake pipe. A StopSignals object owns that pipe and
 * watches its read end with a QSocketNotifier, so onStop runs later on the object's event loop
 * rather than inside the handler. gCatchMutex serializes installing the handler, re-installing it
 * and restoring the earlier actions.
 */
#include "platform/stop_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

// The order matters: gBefore[i] holds the action that kStopSignals[i] had before CatchStopSignals.
constexpr int kStopSignals[] = {SIGINT, SIGTERM};

// The write end of the current object's pipe, or -1 when there is none; the handler reads it,
// hence atomic.
std::atomic<int> gWakeFd {-1};
std::atomic<int> gFirstSignal {0};
std::atomic<bool> gCaught {false};
std::mutex gCatchMutex;
struct sigaction gBefore[2] {};

// Only what is safe in a signal handler: atomics, write and sigaction.
void OnStopSignal(int signal)
{
    // write() may change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    int none = 0;
    // Only the signal that moves gFirstSignal from 0 acts; a SIGTERM landing just after a SIGINT
    // sees 2, not 0, and does nothing more.
    if (gFirstSignal.compare_exchange_strong(none, signal)) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        for (const int stop : kStopSignals)
            ::sigaction(stop, &fallback, nullptr);
        const int wake = gWakeFd.load();
        if (wake >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake, &byte, 1);
        }
    }
    errno = savedErrno;
}

struct sigaction OurAction()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    return action;
}

bool IsOurs(const struct sigaction &action)
{
    // With SA_SIGINFO the handler lives in sa_sigaction, which may share storage with sa_handler,
    // so the flag is checked before the pointer is compared.
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == OnStopSignal;
}

void Wake(int fd)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
}

} // namespace

void CatchStopSignals()
{
    const std::lock_guard lock(gCatchMutex);
    // Repeated calls do nothing until the destructor clears gCaught, so gBefore keeps the actions
    // from before the first call.
    if (gCaught)
        return;
    const struct sigaction action = OurAction();
    for (int i = 0; i < 2; ++i)
        ::sigaction(kStopSignals[i], &action, &gBefore[i]);
    // pthread_sigmask changes only the calling thread's mask, which threads created after it
    // inherit.
    sigset_t stops;
    sigemptyset(&stops);
    for (const int stop : kStopSignals)
        sigaddset(&stops, stop);
    ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
    gCaught = true;
}

void KeepStopSignals()
{
    const std::lock_guard lock(gCatchMutex);
    // After the first signal the default stands, so that a second one ends
    // the process.
    if (!gCaught || gFirstSignal.load() != 0)
        return;
    const struct sigaction action = OurAction();
    for (const int stop : kStopSignals) {
        struct sigaction current {};
        // Re-set only where another action has replaced ours, so gBefore and the first-signal
        // state stay as they were.
        if (::sigaction(stop, nullptr, &current) == 0 && !IsOurs(current))
            ::sigaction(stop, &action, nullptr);
    }
}

int StopSignalReceived()
{
    return gFirstSignal;
}

StopSignals::StopSignals(std::function<void(int signal)> onStop) : onStop_(std::move(onStop))
{
    CatchStopSignals();
    // On failure pipe_ stays {-1, -1}: no notifier and no wake descriptor, onStop never runs, and
    // the destructor does nothing.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Deliver(); });
    // Published only once the notifier watches the read end, so a handler's byte always has a
    // reader.
    gWakeFd = pipe_[1];
    // A signal that came before there was a loop to take it.
    if (gFirstSignal.load() != 0)
        Wake(pipe_[1]);
}

StopSignals::~StopSignals()
{
    if (pipe_[0] < 0)
        return;
    {
        const std::lock_guard lock(gCatchMutex);
        // Restores only where our handler is still installed; the default set after a first
        // signal, or a library's handler, stays.
        for (int i = 0; i < 2; ++i) {
            struct sigaction current {};
            if (::sigaction(kStopSignals[i], nullptr, &current) == 0 && IsOurs(current))
                ::sigaction(kStopSignals[i], &gBefore[i], nullptr);
        }
        gCaught = false;
        // Cleared so that a later CatchStopSignals and StopSignals start from no signal received.
        gFirstSignal = 0;
    }
    gWakeFd = -1;
    // The notifier goes before the descriptor it watches is closed.
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

int StopSignals::Received() const
{
    return gFirstSignal;
}

void StopSignals::Deliver()
{
    char bytes[16];
    // Empties the nonblocking pipe; read returns -1 with EAGAIN once nothing is left.
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    // Disabled after the first delivery, so onStop_ runs at most once per object.
    notifier_->setEnabled(false);
    if (onStop_)
        onStop_(gFirstSignal);
}

} // namespace platform
