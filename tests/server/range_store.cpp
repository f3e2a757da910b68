/*
 * Holds the files behind the range scripts. AddPlain and AddFile compute the digest and hand name,
 * bytes and digest to Keep, which stores them in entries_. Find looks in memory first and then
 * below the disk root. The digest of a disk file comes from its _cache name when the name carries
 * one; otherwise the file is hashed, and the result is cached by path, size and write time. mutex_
 * guards entries_, disk_root_ and disk_digests_ but is not held while a file is hashed.
 */
#include "tests/server/range_store.h"

#include "tests/server/gzip.h"
#include "tests/server/md5_hex.h"
#include "tests/server/safe_relative_path.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace testserver {

namespace {

constexpr std::string_view kCacheFolder = "_cache/";

// "_cache/<32 hex digits>.gz": the server names a gzip copy after the MD5 of
// the file it holds, so the name itself is the digest the client sends.
std::optional<std::string> DigestInCacheName(std::string_view name)
{
    if (!name.starts_with(kCacheFolder) || !name.ends_with(".gz"))
        return std::nullopt;
    // Example: a 42-character name, "_cache/" plus 32 digits plus ".gz", yields the 32 digits with
    // their case kept; the host compares them without regard to case.
    const std::string_view digest = name.substr(kCacheFolder.size(), name.size() - kCacheFolder.size() - 3);
    const bool hex = digest.size() == 32
        && std::ranges::all_of(digest, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    return hex ? std::optional<std::string>(digest) : std::nullopt;
}

} // namespace

StoredFile RangeStore::AddPlain(std::string_view plain)
{
    std::string md5 = Md5Hex(plain);
    std::string name = std::string(kCacheFolder) + md5 + ".gz";
    // size is the plain length the client ends up with, while Keep records the gzip length as
    // remote_size.
    return Keep(std::move(name), Gzip(plain), std::move(md5), plain.size());
}

StoredFile RangeStore::AddFile(std::string_view name, std::string bytes)
{
    const auto clean = CleanRelative(name);
    if (!clean)
        throw std::invalid_argument("not a plain relative name: " + std::string(name));
    std::string md5 = Md5Hex(bytes);
    const std::uint64_t size = bytes.size();
    return Keep(std::string(*clean), std::move(bytes), std::move(md5), size);
}

StoredFile RangeStore::Keep(std::string name, std::string bytes, std::string md5, std::uint64_t size)
{
    // The StoredFile is built before the bytes are moved into the shared string; adding a name
    // that is already kept replaces its entry.
    StoredFile stored{name, "./" + name, md5, size, bytes.size()};
    std::lock_guard lock(mutex_);
    entries_[std::move(name)] = Entry{std::make_shared<const std::string>(std::move(bytes)), std::move(md5)};
    return stored;
}

void RangeStore::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void RangeStore::SetDiskRoot(std::optional<std::filesystem::path> root)
{
    std::lock_guard lock(mutex_);
    disk_root_ = std::move(root);
}

std::optional<RangeStore::Found> RangeStore::Find(std::string_view file_param, bool with_digest) const
{
    const auto name = CleanRelative(file_param);
    if (!name)
        return std::nullopt;
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(*name);
        if (it != entries_.end())
            return Found{it->second.bytes, {}, it->second.bytes->size(), it->second.md5};
    }
    return FindOnDisk(*name, with_digest);
}

std::optional<RangeStore::Found> RangeStore::FindOnDisk(std::string_view name, bool with_digest) const
{
    std::optional<std::filesystem::path> path;
    {
        std::lock_guard lock(mutex_);
        if (disk_root_)
            path = JoinUnder(*disk_root_, name);
    }
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(*path, error))
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(*path, error);
    if (error)
        return std::nullopt;
    return Found{nullptr, *path, size, with_digest ? DigestOfDiskFile(name, *path, size) : std::string()};
}

std::string RangeStore::DigestOfDiskFile(std::string_view name, const std::filesystem::path &path,
                                         std::uintmax_t size) const
{
    if (auto digest = DigestInCacheName(name))
        return *digest;
    std::error_code error;
    // The key includes size and write time, so a file rewritten in place is hashed again instead
    // of keeping its old digest.
    const auto written = std::filesystem::last_write_time(path, error).time_since_epoch().count();
    DiskKey key{path.string(), size, static_cast<std::int64_t>(written)};
    {
        std::lock_guard lock(mutex_);
        if (const auto it = disk_digests_.find(key); it != disk_digests_.end())
            return it->second;
    }
    // An unreadable file gets an empty digest, which is cached too; no non-empty md5 parameter
    // matches it, so the host script answers 404.
    std::string digest = Md5HexOfFile(path).value_or(std::string());
    // Two threads may hash the same file at once, and the later write replaces the earlier.
    std::lock_guard lock(mutex_);
    disk_digests_[std::move(key)] = digest;
    return digest;
}

} // namespace testserver
