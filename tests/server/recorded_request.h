#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testserver {

using NameValues = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it, kept for tests to assert on.
struct RecordedRequest {
    std::uint64_t sequence = 0; // order of arrival, from 1
    std::string method;         // "GET", "POST", ...
    std::string target;         // raw request target: path and query as sent
    std::string path;           // path with percent escapes decoded
    std::string query;          // raw query as sent, without "?"; empty when none
    NameValues headers;         // in the order received
    std::string body;

    // First header of that name, compared without regard to case.
    std::optional<std::string> Header(std::string_view name) const;
    // First query parameter of that name, decoded.
    std::optional<std::string> QueryParam(std::string_view name) const;
    // First parameter of that name in a form-encoded body, decoded.
    std::optional<std::string> FormParam(std::string_view name) const;
};

// ASCII letters compared without regard to case (header names, digests).
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Decodes %XX escapes (a malformed escape stays as it is) and, when asked,
// "+" as a blank.
std::string PercentDecode(std::string_view text, bool plus_as_blank);

// Splits "a=1&b=2" into decoded pairs; a part without "=" is a name with an
// empty value, empty parts are dropped.
NameValues ParseForm(std::string_view text);

// The request target's query: what follows the first "?", or empty.
std::string_view QueryOf(std::string_view target);

} // namespace testserver
