/*
 * Stores received requests under one mutex and numbers them from one counter shared by Add and
 * NumberOnly, so a kept request and an unkept one never get the same number. Add wakes every
 * WaitFor caller after each store.
 */
#include "tests/server/request_log.h"

namespace testserver {

std::uint64_t RequestLog::Add(RecordedRequest request)
{
    std::uint64_t sequence = 0;
    {
        std::lock_guard lock(mutex_);
        sequence = next_++;
        request.sequence = sequence;
        requests_.push_back(std::move(request));
    }
    // Notified after the lock scope ends, so a woken waiter can take the mutex at once and recheck
    // the size.
    added_.notify_all();
    return sequence;
}

std::uint64_t RequestLog::NumberOnly()
{
    std::lock_guard lock(mutex_);
    return next_++;
}

std::vector<RecordedRequest> RequestLog::All() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> RequestLog::To(std::string_view path) const
{
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> matching;
    for (const RecordedRequest &request : requests_) {
        if (request.path == path)
            matching.push_back(request);
    }
    return matching;
}

std::size_t RequestLog::Size() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// next_ is left as it is, so numbers go on rising after a clear and never repeat.
void RequestLog::Clear()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

bool RequestLog::WaitFor(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return added_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

} // namespace testserver
