// TPauseGate, where a worker holds still while the main thread wants it to (CloseAndWait waits
// until it does); no thread is ever suspended from outside.
#include "install/pause_gate.h"

void TPauseGate::Close()
{
    if (released_)
        return;
    std::lock_guard lock(mutex_);
    closed_ = true;
}

void TPauseGate::CloseAndWait(const std::function<bool()> &idle)
{
    std::unique_lock lock(mutex_);
    if (released_)
        return;
    closed_ = true;
    while (holding_ == 0 && !released_ && !(idle && idle()))
        held_.wait_for(lock, kStopPoll);
}

void TPauseGate::Park()
{
    {
        std::lock_guard lock(mutex_);
        ++holding_;
    }
    held_.notify_all();
}

void TPauseGate::Unpark()
{
    std::lock_guard lock(mutex_);
    --holding_;
}

void TPauseGate::Open()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = false;
    }
    opened_.notify_all();
}

void TPauseGate::Release()
{
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        closed_ = false;
    }
    opened_.notify_all();
}

// The stop flag is set by threads that know nothing of the gate, so the wait
// looks at it now and then instead of waiting to be told.
bool TPauseGate::Pass(const std::function<bool()> &stopped)
{
    if (!closed_)
        return !(stopped && stopped());
    std::unique_lock lock(mutex_);
    ++holding_;
    held_.notify_all();
    while (closed_ && !(stopped && stopped()))
        opened_.wait_for(lock, kStopPoll);
    --holding_;
    return !(stopped && stopped());
}
