#pragma once

#include "tests/server/reply.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace testserver {

// A folder of fixture replies. A request for path P (without its leading
// "/") and query Q is answered from the first of these that exists:
//
//   <root>/P@Q   only when there is a query; Q raw, exactly as sent
//                (e.g. "update7-test.php@q=Lumio3"); skipped when Q holds "/"
//   <root>/P     the same file for every query
//
// For each candidate C, when C is missing but C.gz exists, C.gz is sent as it
// is with "Content-Encoding: gzip" (a server that packs its replies). A
// request whose path itself ends in ".gz" gets that file as it is, without
// the header. Paths that would leave the root are refused (no reply).
class FixtureFolder {
public:
    explicit FixtureFolder(std::filesystem::path root);

    std::optional<Reply> Find(std::string_view path, std::string_view query) const;
    const std::filesystem::path &Root() const { return root_; }

private:
    std::optional<Reply> FindFile(const std::filesystem::path &candidate, std::string_view content_type,
                                  bool packed_twin) const;

    std::filesystem::path root_;
};

// The content type a PHP or static server would send for that path.
std::string ContentTypeFor(std::string_view path);

} // namespace testserver
