#pragma once

#include "tests/server/recorded_request.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <vector>

namespace testserver {

// Every request the server received, in order of arrival. Safe to use from
// the server's worker threads and the test's thread at once.
class RequestLog {
public:
    // Stores the request and gives it the next sequence number, which it returns.
    std::uint64_t Add(RecordedRequest request);
    // The next sequence number, for a request that is not kept (a server
    // that runs for long does not record).
    std::uint64_t NumberOnly();

    std::vector<RecordedRequest> All() const;
    std::vector<RecordedRequest> To(std::string_view path) const;
    std::size_t Size() const;
    void Clear();
    // Waits until at least `count` requests are stored; false on time-out.
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<RecordedRequest> requests_;
    std::uint64_t next_ = 1;
};

} // namespace testserver
