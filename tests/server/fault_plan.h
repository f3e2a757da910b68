#pragma once

#include "tests/server/fault.h"

#include <mutex>
#include <optional>
#include <vector>

namespace testserver {

// The faults a test has asked for. Each rule counts the requests it matches;
// a request gets the fault of the first rule whose window holds its count.
class FaultPlan {
public:
    // The fault hits the `first`-th matching request (from 1) and the
    // `count` - 1 matching requests after it; count 0: every one from `first` on.
    void Add(RequestMatch match, Fault fault, int first = 1, int count = 1);
    // Counts the request for every rule it matches; the fault it gets, if any.
    std::optional<Fault> Next(const RecordedRequest &request);
    void Clear();

private:
    struct Rule {
        RequestMatch match;
        Fault fault;
        int first = 1;
        int count = 1;
        int seen = 0;
    };

    std::mutex mutex_;
    std::vector<Rule> rules_;
};

} // namespace testserver
