/*
 * Builds Fault values through named constructors, and RequestMatch values through chained setters
 * that return the same object. Matches applies each set field of a match to one recorded request.
 */
#include "tests/server/fault.h"

#include <algorithm>

namespace testserver {

Fault Fault::Status(int status)
{
    Fault fault;
    fault.action = Action::kStatus;
    fault.status = status;
    return fault;
}

Fault Fault::CloseWithoutReply()
{
    Fault fault;
    fault.action = Action::kCloseWithoutReply;
    return fault;
}

Fault Fault::ResetWithoutReply()
{
    Fault fault;
    fault.action = Action::kResetWithoutReply;
    return fault;
}

Fault Fault::ResetInBody(std::optional<std::size_t> bytes_before_reset)
{
    Fault fault;
    fault.action = Action::kResetInBody;
    fault.reset_after = bytes_before_reset;
    return fault;
}

Fault Fault::Delay(std::chrono::milliseconds delay)
{
    return Fault().After(delay);
}

Fault Fault::After(std::chrono::milliseconds wait) const
{
    // Works on a copy, so the original fault keeps its own delay.
    Fault fault = *this;
    fault.delay = wait;
    return fault;
}

RequestMatch &RequestMatch::Query(std::string raw)
{
    query = std::move(raw);
    return *this;
}

RequestMatch &RequestMatch::Param(std::string name, std::string value)
{
    params.emplace_back(std::move(name), std::move(value));
    return *this;
}

RequestMatch &RequestMatch::Method(std::string name)
{
    method = std::move(name);
    return *this;
}

bool RequestMatch::Matches(const RecordedRequest &request) const
{
    // An empty path or method, or an unset query, matches any request.
    if (!path.empty() && path != request.path)
        return false;
    // The method is compared without regard to letter case, so "post" matches "POST".
    if (!method.empty() && !EqualsIgnoringCase(method, request.method))
        return false;
    if (query && *query != request.query)
        return false;
    // Each wanted pair must appear among the parsed query pairs with exactly that name and value.
    // With no params, all_of is true.
    const NameValues sent = ParseForm(request.query);
    return std::ranges::all_of(params, [&](const auto &wanted) {
        return std::ranges::find(sent, wanted) != sent.end();
    });
}

} // namespace testserver
