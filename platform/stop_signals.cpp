#include "platform/stop_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<int> gWakeFd {-1};
std::atomic<int> gFirstSignal {0};

// Only what is safe in a signal handler: atomics, write and sigaction.
void OnStopSignal(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    if (gFirstSignal.compare_exchange_strong(none, signal)) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(SIGINT, &fallback, nullptr);
        ::sigaction(SIGTERM, &fallback, nullptr);
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(gWakeFd.load(), &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(std::function<void(int signal)> onStop) : onStop_(std::move(onStop))
{
    gFirstSignal = 0;
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    gWakeFd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Deliver(); });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &oldInterrupt_);
    ::sigaction(SIGTERM, &action, &oldTerminate_);
}

StopSignals::~StopSignals()
{
    if (pipe_[0] < 0)
        return;
    ::sigaction(SIGINT, &oldInterrupt_, nullptr);
    ::sigaction(SIGTERM, &oldTerminate_, nullptr);
    gWakeFd = -1;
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
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    notifier_->setEnabled(false);
    if (onStop_)
        onStop_(gFirstSignal);
}

} // namespace platform
