/*
 * Parses and answers the two range-download requests. ServeRangeScript reads file, range and md5
 * from the query and looks the file up in the RangeStore. Slice then cuts the answer either from
 * the stored bytes or as a FileSlice of the file on disk. Checks run in the order 400, 404, 416,
 * so a bad range on an unknown file is 400.
 */
#include "tests/server/range_scripts.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace testserver {

namespace {

std::optional<std::uint64_t> ParseDecimal(std::string_view text)
{
    std::uint64_t value = 0;
    const char *end = text.data() + text.size();
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // A value above 2^64 - 1 gives an error, and trailing characters leave stop short; both give
    // nullopt.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

Reply Slice(const RangeStore::Found &found, std::uint64_t from, std::uint64_t end)
{
    if (found.bytes)
        return Reply::Binary(found.bytes->substr(from, end - from));
    Reply reply = Reply::Binary({});
    reply.file = FileSlice{found.path, from, end - from};
    return reply;
}

} // namespace

std::optional<ByteRange> ParseByteRange(std::string_view text)
{
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto from = ParseDecimal(text.substr(0, dash));
    const auto to = ParseDecimal(text.substr(dash + 1));
    if (!from || !to || (*to != 0 && *to <= *from))
        return std::nullopt;
    return ByteRange{*from, *to};
}

std::optional<Reply> ServeRangeScript(const RangeStore &store, const RecordedRequest &request)
{
    const bool host = request.path == kHostScriptPath;
    if (!host && request.path != kServerScriptPath)
        return std::nullopt;
    const auto file = request.QueryParam("file");
    const auto range_text = request.QueryParam("range");
    const auto md5 = request.QueryParam("md5");
    const auto range = range_text ? ParseByteRange(*range_text) : std::nullopt;
    if (!file || !range || (host && !md5))
        return Reply::Error(400, "Bad request");
    // Only the host script needs the digest, so lookups by the update server's script never hash a
    // disk file.
    const auto found = store.Find(*file, host);
    if (!found || (host && (md5->empty() || !EqualsIgnoringCase(*md5, found->md5))))
        return Reply::Error(404, "File not found");
    if (range->from > found->size)
        return Reply::Error(416, "Range not satisfiable");
    // Example: size 60,000,000 and range 50000000-75000000 give end 60,000,000 and a
    // 10,000,000-byte body; range 60000000-0 gives an empty body.
    const std::uint64_t end = range->to == 0 ? found->size : std::min(range->to, found->size);
    return Slice(*found, range->from, end);
}

} // namespace testserver
