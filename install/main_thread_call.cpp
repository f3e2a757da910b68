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
    PostToMainThread([pending, question = std::move(question)] {
        {
            std::lock_guard lock(pending->mutex);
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
        if (withdrawn && withdrawn()) {
            pending->withdrawn = true;
            return whenWithdrawn;
        }
        pending->answered.wait_for(lock, kWithdrawPoll);
    }
    return *pending->answer;
}
