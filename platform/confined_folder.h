#pragma once

#include "platform/file_descriptor.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

struct stat;
struct timespec;

// Writes that stay inside one folder whatever the disk holds. The folder (the
// base) is opened once; every path below it that is written, renamed,
// removed or re-moded is resolved from the base's own descriptor. A symbolic
// link on the way to the last component is followed while it stays beneath
// the base (a product may keep a folder under a second name); a link that
// leads out (an absolute one, one whose ".." climbs above the base, a chain
// that ends outside, a /proc magic link) ends the operation (ELOOP) instead,
// and so does a link as the last component itself, which the operations
// take as the entry it is. A check of a path's text and of its links before
// the write could not do this: a link can be planted between the check and
// the write.
//
// The kernel resolves with openat2 (RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS)
// where it has the call; elsewhere, or where a filter refuses it, each
// component is opened with O_NOFOLLOW from the one before and a link met is
// read and walked by hand under the same rules.
namespace platform {

class ConfinedFolder {
public:
    // The base itself is trusted as given: a link naming it is followed;
    // except at or below the updater's TEMP folder that the run holds
    // (platform/cache_folders.h), which is reached from the held descriptor
    // with no link followed.
    explicit ConfinedFolder(const QString &base);
    // A folder inside `outer`'s base taken as a base of its own, reached
    // from `outer`'s descriptor with no link followed on any component: a
    // folder below a trusted one that others may rename or replace (a
    // download cache) is never entered through a link. Not open when a
    // component is a link or no folder.
    ConfinedFolder(const ConfinedFolder &outer, const QString &base);
    // A base already open: `fd` is `base`.
    static ConfinedFolder Adopt(const QString &base, FileDescriptor fd);

    bool IsOpen() const { return fd_.IsOpen(); }
    // Another handle on the same open base (the descriptor duplicated).
    ConfinedFolder Duplicate() const;
    const QString &Base() const { return base_; }
    // True when the path's text lies inside the base (or is the base).
    bool Holds(const QString &path) const;

    // Every path below is a full path inside the base. Failures give false
    // (or a descriptor that is not open) with errno set and Error() saying
    // why in words.

    // open(2) of the path with O_NOFOLLOW and O_CLOEXEC added: links on the
    // way are followed while they stay beneath, a link at the end is not.
    FileDescriptor Open(const QString &path, int flags, mode_t mode = 0) const;
    // A folder opened for reading, for the *at calls: links on the way and at
    // its end are followed while they stay beneath.
    FileDescriptor OpenFolder(const QString &path) const;
    // A new file, readable and writable by its owner alone (mode 0600 less
    // the umask): bytes written to it are nobody else's to read until its
    // writer widens the mode at the end. It lies beside `target`, under a hidden
    // name from `nameFor` (tried afresh while the name is taken); `name` gets
    // the full path.
    FileDescriptor CreateBeside(const QString &target, QString (*nameFor)(const QString &fileName), QString &name) const;
    // One folder; an existing real folder counts as made unless `fresh`.
    bool MakeFolder(const QString &path, mode_t mode = 0777, bool fresh = false) const;
    // The folder and every missing folder above it, up to the base.
    bool MakeFolders(const QString &path) const;
    // Without `replace`, an existing entry at `to` is never replaced.
    bool Rename(const QString &from, const QString &to, bool replace) const;
    // A file, a link itself or an empty folder.
    bool Remove(const QString &path) const;
    // A file, a link itself, or a folder with everything in it (links in it
    // go themselves).
    bool RemoveTree(const QString &path) const;
    bool HardLink(const QString &from, const QString &to) const;
    bool SetMode(const QString &path, mode_t mode) const;
    // Access and modification times, as futimens takes them.
    bool SetTimes(const QString &path, const timespec times[2]) const;
    // lstat(2) of the entry itself.
    bool Stat(const QString &path, struct stat &status) const;
    // The folder holding `path` got a new name there (a rename): it goes
    // to the disk now, or with the thread's FolderSyncBatch when one is
    // open (platform/folder_sync.h).
    bool SyncFolderOf(const QString &path) const;

    // Why the last operation failed, for a log line.
    const QString &Error() const { return error_; }
    // True when the last failure was a symbolic link on the way that leads
    // out (or ends the path, or loops).
    bool MetLink() const { return metLink_; }

    // Tests run the walk used where openat2 is missing.
    static void UseOpenat2(bool use);

private:
    ConfinedFolder() = default;
    struct Parents;
    FileDescriptor OpenParent(const QString &path, QByteArray &leaf) const;
    // The parents of both paths, for the calls that take two.
    bool OpenParents(const QString &from, const QString &to, const char *what, Parents &parents) const;
    // `followLast` follows a link at the end as well, beneath the base.
    FileDescriptor Resolve(const QByteArray &relative, int flags, mode_t mode, bool followLast = false) const;
    bool Fail(const QString &path, const char *what) const;
    bool Succeed() const;
    std::optional<QByteArray> Relative(const QString &path) const;
    bool RemoveAt(int parent, const QByteArray &leaf) const;

    QString base_;
    FileDescriptor fd_;
    mutable QString error_;
    mutable bool metLink_ = false;
};

} // namespace platform
