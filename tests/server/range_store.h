#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace testserver {

// A file the range-download scripts can serve, with the facts a test puts
// into the file list or database list it hands to the client.
struct StoredFile {
    std::string name;               // name in the store: "_cache/<md5>.gz" or "<RemoteDir>/<name>"
    std::string file_param;         // what the client sends as "file=": "./" + name
    std::string md5;                // what the client sends as "md5=" and checks at the end
    std::uint64_t size = 0;         // size of the file the client ends up with (Size, OriginalSize)
    std::uint64_t remote_size = 0;  // bytes the scripts serve (RemoteSize of a gzip copy)
};

// The files behind the download scripts: kept in memory by tests, and looked
// up on disk below an optional root (the fixture folder) when not in memory.
// Safe to use from several threads.
class RangeStore {
public:
    // A located file; exactly one of `bytes` and `path` is set.
    struct Found {
        std::shared_ptr<const std::string> bytes;
        std::filesystem::path path;
        std::uint64_t size = 0;
        std::string md5; // the digest the host script accepts for this file
    };

    // Keeps the gzip copy of `plain` as "_cache/<md5 of plain>.gz", the way
    // the server offers program files and installers: the client fetches the
    // copy and checks the MD5 of what it unpacks.
    StoredFile AddPlain(std::string_view plain);
    // Keeps `bytes` as they are under `name` (a database package,
    // "<RemoteDir>/<name>"); the digest is theirs. Throws
    // std::invalid_argument for a name that is not a plain relative path.
    StoredFile AddFile(std::string_view name, std::string bytes);
    void Clear();
    void SetDiskRoot(std::optional<std::filesystem::path> root);

    // The file the client names by its "file=" value ("./" optional);
    // nullopt when there is none or the name would leave the store. The
    // digest of a file on disk is computed (once) only when asked for.
    std::optional<Found> Find(std::string_view file_param, bool with_digest = true) const;

private:
    struct Entry {
        std::shared_ptr<const std::string> bytes;
        std::string md5;
    };
    using DiskKey = std::tuple<std::string, std::uintmax_t, std::int64_t>;

    StoredFile Keep(std::string name, std::string bytes, std::string md5, std::uint64_t size);
    std::optional<Found> FindOnDisk(std::string_view name, bool with_digest) const;
    std::string DigestOfDiskFile(std::string_view name, const std::filesystem::path &path, std::uintmax_t size) const;

    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
    std::optional<std::filesystem::path> disk_root_;
    mutable std::map<DiskKey, std::string> disk_digests_;
};

} // namespace testserver
