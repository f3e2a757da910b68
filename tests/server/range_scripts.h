#pragma once

#include "tests/server/range_store.h"
#include "tests/server/recorded_request.h"
#include "tests/server/reply.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace testserver {

// The two range-download scripts of the update service, over a RangeStore.
// Their clients send every parameter in the query string, as a POST with an
// empty form body (GET is served the same way):
//
//   /update7/download.php?md5=<MD5>&file=<F>&range=<from>-<to>   the download host
//   /download.php?file=<F>&range=<from>-<to>                     the update server
//
// F names a stored file: "./_cache/<MD5>.gz" for the gzip copy of a program
// file, "./<RemoteDir>/<name>" for a database package. A resuming client may
// append one more parameter, a bare random number, which is ignored.
//
// What the clients imply about the server side (the scripts themselves are
// not ours to read), and how these copies behave:
// - The reply is the raw bytes of the range, status 200, type
//   "application/octet-stream", never Content-Encoding: the client unpacks the
//   gzip copy itself once all ranges are in.
// - "from-to" is the half-open range [from, to): the client asks for ranges of
//   25,000,000 bytes whose end is the next range's start, and takes exactly
//   25,000,000 bytes of a full reply. An end past the file stops at the end.
// - to = 0 means "from `from` to the end of the file" (the client's final range).
// - A start past the end of the file is 416; from = size gives an empty body.
// - A missing or malformed parameter, or to <= from (other than 0), is 400.
// - An unknown file, or a name that would leave the store, is 404.
// - The download host also wants the md5 of the file it serves (compared
//   without regard to case); a missing or different one is 404 there, as the
//   host finds no file of that name and digest. The update server's script
//   takes no md5 and ignores one that is sent.
inline constexpr std::string_view kHostScriptPath = "/update7/download.php";
inline constexpr std::string_view kServerScriptPath = "/download.php";

// The reply of a range script; nullopt when the request is not for one.
std::optional<Reply> ServeRangeScript(const RangeStore &store, const RecordedRequest &request);

// "from-to" in decimal; nullopt when malformed.
struct ByteRange {
    std::uint64_t from = 0;
    std::uint64_t to = 0; // 0: to the end
};
std::optional<ByteRange> ParseByteRange(std::string_view text);

} // namespace testserver
