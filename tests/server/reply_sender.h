#pragma once

#include "tests/server/reply.h"

#include <cstddef>
#include <optional>

namespace httplib {
struct Response;
}

namespace testserver {

// Where a reply is to be cut off by a reset.
struct ResetPoint {
    int socket = -1;
    // Body bytes delivered before the reset; nullopt: half the body. Never the
    // whole body; an empty body is reset before the headers.
    std::optional<std::size_t> after;
};

// Puts `reply` into the library's response. The body always goes out through
// a provider of known length, streamed from memory or disk, so the library
// never packs it on its own (it would for text types when the client accepts
// gzip); packing is ours to decide (Reply::gzip). With a reset point the body
// stops there and the connection is reset.
void SendReply(httplib::Response &response, Reply reply, std::optional<ResetPoint> reset = std::nullopt);

} // namespace testserver
