// Work posted to the event loop's thread, and a worker's question answered there (a stop withdraws
// it; the main thread looks for the stop too before it shows a queued question).
#include "install/main_thread_call.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr std::chrono::milliseconds kWithdrawPoll {20};

struct PendingAnswer {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<int> answer;
    bool withdrawn = false;
    // The asker's test; valid while it waits, that is until `withdrawn` is
    // set or an answer is given.
    const std::function<bool()> *withdrawnTest = nullptr;
};

} // namespace

bool IsMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void PostToMainThread(std::function<void()> call)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

int AskOnMainThread(std::function<int()> question, const std::function<bool()> &withdrawn, int whenWithdrawn)
{
    if (IsMainThread())
        return question();
    auto pending = std::make_shared<PendingAnswer>();
    pending->withdrawnTest = withdrawn ? &withdrawn : nullptr;
    // The main thread looks at the test itself too: a stop that comes while
    // the question waits in the queue must not show it, even when the main
    // thread gets there before the asker's next look.
    PostToMainThread([pending, question = std::move(question)] {
        {
            std::lock_guard lock(pending->mutex);
            if (!pending->withdrawn && pending->withdrawnTest && (*pending->withdrawnTest)()) {
                pending->withdrawn = true;
                pending->answered.notify_all();
            }
            if (pending->withdrawn)
                return;
        }
        const int answer = question();
        std::lock_guard lock(pending->mutex);
        pending->answer = answer;
        pending->answered.notify_all();
    });
    std::unique_lock lock(pending->mutex);
    while (!pending->answer) {
        if (pending->withdrawn || (withdrawn && withdrawn())) {
            pending->withdrawn = true;
            return whenWithdrawn;
        }
        pending->answered.wait_for(lock, kWithdrawPoll);
    }
    return *pending->answer;
}
