/*
 * Answers requests from files below a root folder. Find turns the request path and raw query into
 * candidate files, and FindFile tries each candidate, then its gzip twin, through Reply::File.
 * ContentTypeFor picks the type from the request path alone. JoinUnder decides which paths stay
 * under the root, and a path it refuses gets no reply.
 */
#include "tests/server/fixture_folder.h"

#include "tests/server/recorded_request.h"
#include "tests/server/safe_relative_path.h"

#include <array>
#include <utility>

namespace testserver {

namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && EqualsIgnoringCase(text.substr(text.size() - tail.size()), tail);
}

} // namespace

FixtureFolder::FixtureFolder(std::filesystem::path root) : root_(std::move(root)) {}

std::optional<Reply> FixtureFolder::Find(std::string_view path, std::string_view query) const
{
    if (path.starts_with('/'))
        path.remove_prefix(1);
    const auto file = JoinUnder(root_, path);
    if (!file)
        return std::nullopt;
    // The type comes from P, not from the file found, so P@Q and P.gz candidates are sent with P's
    // type.
    const std::string type = ContentTypeFor(path);
    const bool packed_twin = !EndsWithIgnoringCase(path, ".gz");
    // Example: path "/a.php" and query "q=1" try root/a.php@q=1, root/a.php@q=1.gz, root/a.php and
    // root/a.php.gz, in that order.
    if (!query.empty() && query.find('/') == std::string_view::npos) {
        std::filesystem::path with_query = *file;
        with_query += "@" + std::string(query);
        if (auto reply = FindFile(with_query, type, packed_twin))
            return reply;
    }
    return FindFile(*file, type, packed_twin);
}

std::optional<Reply> FixtureFolder::FindFile(const std::filesystem::path &candidate, std::string_view content_type,
                                             bool packed_twin) const
{
    if (auto reply = Reply::File(candidate, std::string(content_type)))
        return reply;
    if (!packed_twin)
        return std::nullopt;
    std::filesystem::path packed = candidate;
    packed += ".gz";
    auto reply = Reply::File(packed, std::string(content_type));
    if (reply)
        reply->headers.emplace_back("Content-Encoding", "gzip");
    return reply;
}

std::string ContentTypeFor(std::string_view path)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTypes{{
        {".php", "text/html; charset=UTF-8"},
        {".html", "text/html"},
        {".htm", "text/html"},
        {".css", "text/css"},
        {".ini", "text/plain"},
        {".txt", "text/plain"},
        {".gz", "application/x-gzip"},
        {".7z", "application/x-7z-compressed"},
    }};
    // The first entry whose extension ends the path wins, compared without regard to case, so
    // "pack.tar.GZ" gets application/x-gzip.
    for (const auto &[extension, type] : kTypes) {
        if (EndsWithIgnoringCase(path, extension))
            return std::string(type);
    }
    return "application/octet-stream";
}

} // namespace testserver
