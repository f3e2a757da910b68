#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

struct timespec;

// Writes that stay inside one folder whatever the disk holds. The folder (the
// base) is opened once; every path below it that is written, renamed,
// removed or re-moded is resolved from the base's own descriptor, and a
// symbolic link met on the way, the last component included, ends the
// operation (ELOOP) instead of being followed. A check of a path's text and
// of its links before the write could not do this: a link can be planted
// between the check and the write.
//
// The kernel resolves with openat2 (RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS)
// where it has the call; elsewhere each component is opened with O_NOFOLLOW
// from the one before.
namespace platform {

class ConfinedFolder {
public:
    // The base itself is trusted as given: a link naming it is followed.
    explicit ConfinedFolder(const QString &base);
    ~ConfinedFolder();
    ConfinedFolder(ConfinedFolder &&other) noexcept;
    ConfinedFolder &operator=(ConfinedFolder &&other) noexcept;
    ConfinedFolder(const ConfinedFolder &) = delete;
    ConfinedFolder &operator=(const ConfinedFolder &) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    const QString &Base() const { return base_; }
    // True when the path's text lies inside the base (or is the base).
    bool Holds(const QString &path) const;

    // Every path below is a full path inside the base. Failures give false
    // (or -1) with errno set and Error() saying why in words.

    // open(2) of the path with O_NOFOLLOW and O_CLOEXEC added.
    int Open(const QString &path, int flags, mode_t mode = 0) const;
    // A new file (mode 0666 less the umask) beside `target`, under a hidden
    // name from `nameFor` (tried afresh while the name is taken); `name` gets
    // the full path.
    int CreateBeside(const QString &target, QString (*nameFor)(const QString &fileName), QString &name) const;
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

    // Why the last operation failed, for a log line.
    const QString &Error() const { return error_; }
    // True when the last failure was a symbolic link met on the way.
    bool MetLink() const { return metLink_; }

    // Tests run the walk used where openat2 is missing.
    static void UseOpenat2(bool use);

private:
    struct Parents;
    int OpenParent(const QString &path, QByteArray &leaf) const;
    // The parents of both paths, for the calls that take two.
    bool OpenParents(const QString &from, const QString &to, const char *what, Parents &parents) const;
    int Resolve(const QByteArray &relative, int flags, mode_t mode) const;
    bool Fail(const QString &path, const char *what) const;
    bool Succeed() const;
    std::optional<QByteArray> Relative(const QString &path) const;
    bool RemoveAt(int parent, const QByteArray &leaf) const;

    QString base_;
    int fd_ = -1;
    mutable QString error_;
    mutable bool metLink_ = false;
};

} // namespace platform
