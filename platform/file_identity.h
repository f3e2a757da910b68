#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct stat;

// When something learned from a file's bytes (its digest, its list of
// entries) may stand in for reading them again: while the file keeps its
// identity. A write, a truncation, a change of mode or owner and a
// replacement each change at least one of the fields below, and the change
// time cannot be set back by a program, only by the clock (root's matter).
// Two changes within one tick of the kernel's coarse clock can share a
// change time, so a file's identity is only trusted to change with its
// bytes once that clock has passed its last change (LaterChangesShow).
//
// The one rule for every such cache; who may have written the file while it
// was written is another question (OnlyOwnerWrites).
namespace platform {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;

    static FileIdentity Of(const struct stat &status);
    bool operator==(const FileIdentity &) const = default;
};

// The file at `path` as it is now, the name itself (a symbolic link is not
// followed); nothing when it is missing or no regular file.
std::optional<FileIdentity> IdentityOf(const QString &path);
std::optional<FileIdentity> IdentityOf(int fd);

// True when any change of the file made from now on gives it another
// identity: its file system stamps changes finer than a microsecond and the
// coarse clock is past its last change, which this waits for (a clock tick
// at most). False otherwise: what is learned of it must not be kept.
bool LaterChangesShow(const FileIdentity &identity);

// The identity to keep with what is about to be read from the file at
// `path`: taken before the read, and only when later changes show. What was
// read stands while StillSame holds; a change during the read shows too.
std::optional<FileIdentity> IdentityBeforeReading(const QString &path);

// True when the file at `path` has `kept` (nothing kept never matches).
bool StillSame(const QString &path, const std::optional<FileIdentity> &kept);

// True when no other user can write the open file `fd`: a regular file
// owned by this process's user, with no write permission for its group or
// others (the group bits stand for an access list's mask too) and one name.
// Processes of the same user, and root, can always write it: nothing here
// keeps them out. Only valid for a file that was never open to others'
// writes: one this process created so, and never made writable since.
bool OnlyOwnerWrites(int fd);
bool OnlyOwnerWrites(const struct stat &status);

} // namespace platform
