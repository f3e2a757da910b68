/*
 * Holds the test's fault rules behind one mutex, so request threads and the test can add, consult
 * and clear them at the same time. Next keeps scanning after the first hit, so the counts of later
 * matching rules still advance.
 */
#include "tests/server/fault_plan.h"

namespace testserver {

void FaultPlan::Add(RequestMatch match, Fault fault, int first, int count)
{
    std::lock_guard lock(mutex_);
    rules_.push_back(Rule{std::move(match), fault, first, count, 0});
}

std::optional<Fault> FaultPlan::Next(const RecordedRequest &request)
{
    std::lock_guard lock(mutex_);
    std::optional<Fault> chosen;
    for (Rule &rule : rules_) {
        if (!rule.match.Matches(request))
            continue;
        ++rule.seen;
        const bool started = rule.seen >= rule.first;
        // Example: first 2 and count 3 cover seen 2, 3 and 4; at seen 5 the check 5 < 5 fails.
        const bool within = rule.count == 0 || rule.seen < rule.first + rule.count;
        if (!chosen && started && within)
            chosen = rule.fault;
    }
    return chosen;
}

void FaultPlan::Clear()
{
    std::lock_guard lock(mutex_);
    rules_.clear();
}

} // namespace testserver
