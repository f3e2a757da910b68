#pragma once

#include "tests/server/recorded_request.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace testserver {

// How the server misbehaves for one request.
struct Fault {
    enum class Action {
        kNone,              // reply as usual (after the delay)
        kStatus,            // reply with `status` and a short text instead
        kCloseWithoutReply, // read the request, close the connection, write nothing
        kResetWithoutReply, // read the request, reset the connection, write nothing
        kResetInBody,       // send the headers and part of the body, then reset
    };

    Action action = Action::kNone;
    int status = 0;
    // kResetInBody: body bytes sent before the reset; nullopt: half the body.
    // Always fewer than the whole body, so the reset lands inside it.
    std::optional<std::size_t> reset_after;
    // Waited before anything else happens.
    std::chrono::milliseconds delay{0};

    static Fault Status(int status);
    static Fault CloseWithoutReply();
    static Fault ResetWithoutReply();
    static Fault ResetInBody(std::optional<std::size_t> bytes_before_reset = std::nullopt);
    static Fault Delay(std::chrono::milliseconds delay);
    // The same fault, after a delay.
    Fault After(std::chrono::milliseconds wait) const;
};

// Which requests a fault applies to. Empty fields match anything. Built as
// RequestMatch("/download.php").Param("range", "0-25000000").Method("POST"),
// or from the path alone.
struct RequestMatch {
    RequestMatch() = default;
    RequestMatch(std::string path_to_match) : path(std::move(path_to_match)) {}
    RequestMatch(const char *path_to_match) : path(path_to_match) {}

    RequestMatch &Query(std::string raw);
    RequestMatch &Param(std::string name, std::string value);
    RequestMatch &Method(std::string name);

    bool Matches(const RecordedRequest &request) const;

    std::string path;                 // decoded path, exact ("/download.php")
    std::optional<std::string> query; // raw query, exact
    NameValues params;                // query parameters that must all be present with these values
    std::string method;               // "GET", "POST", ...
};

} // namespace testserver
