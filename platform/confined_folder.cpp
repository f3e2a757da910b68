// ConfinedFolder, the one way the install paths write: a base folder opened once, and every path
// below it that is created, written, renamed, removed, linked, re-moded or re-dated resolved from
// the base's descriptor (openat2 with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS; where the kernel
// lacks the call or a container's seccomp filter refuses it with ENOSYS or EPERM, an O_NOFOLLOW
// walk that reads each link met and walks its text under the same rules, at most 40 links). A link
// on the way that stays beneath the base is followed (a product may keep a folder under a second
// name, dodatki -> share/dodatki); one that leads out (absolute, a .. above the base, a chain
// ending outside, a magic link) is an error (ELOOP) whose text says so, for the caller's log, and a
// link as the last component is the entry itself, never written through (except OpenFolder, which
// opens a folder for the *at calls and follows a last link that stays beneath, as the parents of
// the other operations are resolved).
#include "platform/confined_folder.h"

#include "platform/cache_folders.h"
#include "platform/file_descriptor.h"
#include "platform/folder_listing.h"
#include "platform/folder_sync.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Cleared for good once the kernel (or a filter before it) refuses openat2.
std::atomic<bool> useOpenat2 {true};

QByteArray ProcPath(int fd)
{
    return QByteArray("/proc/self/fd/") + QByteArray::number(fd);
}

// A descriptor of the entry itself (O_PATH), refused when it is a link;
// `folderWanted` refuses anything but a folder.
bool CheckEntry(int fd, bool folderWanted)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    if (S_ISLNK(status.st_mode)) {
        errno = ELOOP;
        return false;
    }
    if (folderWanted && !S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// The kernel's own bound on the links met in one resolution.
constexpr int kMaxLinks = 40;
// Tries of openat2 when it could not tell that a ".." stayed beneath.
constexpr int kRaceTries = 8;

void AppendComponents(std::deque<QByteArray> &pending, const QByteArray &path, bool atFront)
{
    QList<QByteArray> parts = path.split('/');
    parts.removeAll(QByteArray());
    pending.insert(atFront ? pending.begin() : pending.end(), parts.begin(), parts.end());
}

// The text of the link open (O_PATH) at `fd`.
bool ReadLink(int fd, QByteArray &target)
{
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlinkat(fd, "", buffer.data(), size_t(buffer.size()));
    if (n < 0)
        return false;
    if (n >= buffer.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    target = buffer.left(n);
    return true;
}

// Each component opened from the folder before it with O_NOFOLLOW. A link
// met is read through its own descriptor and its text walked in its place,
// as long as that stays beneath the base: an absolute text, or a ".." above
// the base, ends the walk (EXDEV), as RESOLVE_BENEATH does. A ".." steps back
// to the folder the walk came from rather than through the disk's own "..",
// which leads elsewhere once a folder has been moved meanwhile.
FileDescriptor WalkOpen(int base, const QByteArray &relative, int flags, mode_t mode, bool followLast)
{
    std::deque<QByteArray> pending;
    AppendComponents(pending, relative, false);
    std::vector<FileDescriptor> folders;
    const auto current = [&] { return folders.empty() ? base : folders.back().get(); };
    int links = 0;
    while (!pending.empty()) {
        const QByteArray name = pending.front();
        pending.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            if (folders.empty()) {
                errno = EXDEV;
                return FileDescriptor();
            }
            folders.pop_back();
            continue;
        }
        const bool last = pending.empty();
        if (last && !followLast)
            return FileDescriptor(::openat(current(), name.constData(), flags, mode));
        FileDescriptor entry(::openat(current(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (entry.get() < 0 || ::fstat(entry.get(), &status) != 0)
            return FileDescriptor();
        if (S_ISLNK(status.st_mode)) {
            QByteArray target;
            if (++links > kMaxLinks) {
                errno = ELOOP;
                return FileDescriptor();
            }
            if (!ReadLink(entry.get(), target))
                return FileDescriptor();
            if (target.startsWith('/')) {
                errno = EXDEV;
                return FileDescriptor();
            }
            AppendComponents(pending, target, true);
            continue;
        }
        // A link put in its place since is refused by O_NOFOLLOW.
        if (last)
            return FileDescriptor(::openat(current(), name.constData(), flags | O_NOFOLLOW, mode));
        if (!S_ISDIR(status.st_mode)) {
            errno = ENOTDIR;
            return FileDescriptor();
        }
        folders.push_back(std::move(entry));
    }
    // The path ended at a folder the walk holds open (".", "..").
    return FileDescriptor(::openat(current(), ".", flags, mode));
}

FileDescriptor KernelOpen(int base, const QByteArray &relative, int flags, mode_t mode)
{
    open_how how {};
    how.flags = uint64_t(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = -1;
    for (int attempt = 0; attempt < kRaceTries; ++attempt) {
        fd = ::syscall(SYS_openat2, base, relative.constData(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN)
            break;
    }
    return FileDescriptor(int(fd));
}

// EPERM from openat2 is either the file's own answer (a file seal, an
// immutable file) or a container's filter refusing a call it does not know;
// ENOSYS may come from such a filter too. Opening the base itself tells
// them apart: only a kernel or filter without the call refuses that.
bool KernelHasOpenat2(int base)
{
    const int saved = errno;
    const bool works = KernelOpen(base, QByteArray("."), O_PATH | O_CLOEXEC, 0).IsOpen()
        || (errno != ENOSYS && errno != EPERM);
    errno = saved;
    return works;
}

} // namespace

void ConfinedFolder::UseOpenat2(bool use)
{
    useOpenat2 = use;
}

ConfinedFolder::ConfinedFolder(const QString &base) : base_(QDir::cleanPath(base))
{
    if (std::optional<ConfinedFolder> cache = CacheFolderAt(base_)) {
        *this = std::move(*cache);
        return;
    }
    fd_ = FileDescriptor(::open(QFile::encodeName(base_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd_.IsOpen())
        Fail(base_, "cannot open the folder");
}

ConfinedFolder::ConfinedFolder(const ConfinedFolder &outer, const QString &base) : base_(QDir::cleanPath(base))
{
    const auto relative = outer.IsOpen() ? outer.Relative(base_) : std::nullopt;
    if (!relative) {
        errno = outer.IsOpen() ? EXDEV : EBADF;
        Fail(base_, "cannot open the folder");
        return;
    }
    FileDescriptor folder(::fcntl(outer.fd_.get(), F_DUPFD_CLOEXEC, 0));
    for (const QByteArray &name : relative->split('/')) {
        if (!folder.IsOpen() || name == ".")
            continue;
        FileDescriptor next(::openat(folder.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // O_PATH with O_NOFOLLOW takes a link itself, which O_DIRECTORY
        // then refuses as no folder: it is told for the link it is.
        struct stat status {};
        if (!next.IsOpen() && errno == ENOTDIR
            && ::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
            errno = ELOOP;
        const int saved = errno;
        folder = std::move(next);
        errno = saved;
    }
    fd_ = std::move(folder);
    if (!fd_.IsOpen())
        Fail(base_, "cannot open the folder");
}

ConfinedFolder ConfinedFolder::Adopt(const QString &base, FileDescriptor fd)
{
    ConfinedFolder folder;
    folder.base_ = QDir::cleanPath(base);
    folder.fd_ = std::move(fd);
    if (!folder.fd_.IsOpen())
        folder.Fail(folder.base_, "cannot open the folder");
    return folder;
}

ConfinedFolder ConfinedFolder::Duplicate() const
{
    ConfinedFolder copy;
    copy.base_ = base_;
    copy.fd_ = FileDescriptor(fd_.IsOpen() ? ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0) : -1);
    if (!copy.fd_.IsOpen())
        copy.Fail(base_, "cannot open the folder");
    return copy;
}

bool ConfinedFolder::Holds(const QString &path) const
{
    return Relative(path).has_value();
}

// "." for the base itself. Cleaning the text first leaves no "." or ".."
// inside it, and a ".." that climbed out leaves the base's prefix behind.
std::optional<QByteArray> ConfinedFolder::Relative(const QString &path) const
{
    const QString clean = QDir::cleanPath(path);
    if (clean == base_)
        return QByteArray(".");
    const QString prefix = base_.endsWith(QLatin1Char('/')) ? base_ : base_ + QLatin1Char('/');
    if (base_.isEmpty() || !clean.startsWith(prefix))
        return std::nullopt;
    return QFile::encodeName(clean.mid(prefix.size()));
}

bool ConfinedFolder::Fail(const QString &path, const char *what) const
{
    const int saved = errno;
    metLink_ = saved == ELOOP;
    const QString reason = metLink_ ? QStringLiteral("a symbolic link on the way is not followed")
                                    : QString::fromLocal8Bit(std::strerror(saved));
    error_ = QStringLiteral("%1 '%2' below '%3': %4").arg(QLatin1String(what), path, base_, reason);
    errno = saved;
    return false;
}

bool ConfinedFolder::Succeed() const
{
    error_.clear();
    metLink_ = false;
    return true;
}

FileDescriptor ConfinedFolder::Resolve(const QByteArray &relative, int flags, mode_t mode, bool followLast) const
{
    flags |= O_CLOEXEC | (followLast ? 0 : O_NOFOLLOW);
    // A link at the end would then read as "not a folder"; the check after
    // the open tells it for what it is.
    const bool folderWanted = (flags & O_PATH) && (flags & O_DIRECTORY);
    if (folderWanted && !followLast)
        flags &= ~O_DIRECTORY;
    FileDescriptor fd;
    if (useOpenat2) {
        fd = KernelOpen(fd_.get(), relative, flags, mode);
        if (!fd.IsOpen() && (errno == ENOSYS || errno == EPERM) && !KernelHasOpenat2(fd_.get()))
            useOpenat2 = false;
    }
    if (!useOpenat2)
        fd = WalkOpen(fd_.get(), relative, flags, mode, followLast);
    // Resolution that would leave the base is a link leading out: the path's
    // own text never climbs out (Relative).
    if (!fd.IsOpen() && errno == EXDEV)
        errno = ELOOP;
    // O_PATH with O_NOFOLLOW gives the link itself rather than refusing it.
    if (fd.IsOpen() && (flags & O_PATH) && !CheckEntry(fd.get(), folderWanted)) {
        const int saved = errno;
        fd = FileDescriptor();
        errno = saved;
    }
    return fd;
}

FileDescriptor ConfinedFolder::Open(const QString &path, int flags, mode_t mode) const
{
    const auto relative = Relative(path);
    if (!relative) {
        errno = EXDEV;
        Fail(path, "outside");
        return FileDescriptor();
    }
    FileDescriptor fd = Resolve(*relative, flags, mode);
    if (!fd.IsOpen())
        Fail(path, "cannot open");
    else
        Succeed();
    return fd;
}

FileDescriptor ConfinedFolder::OpenFolder(const QString &path) const
{
    const auto relative = Relative(path);
    if (!relative) {
        errno = EXDEV;
        Fail(path, "outside");
        return FileDescriptor();
    }
    FileDescriptor fd = Resolve(*relative, O_RDONLY | O_DIRECTORY, 0, true);
    if (!fd.IsOpen())
        Fail(path, "cannot open the folder");
    else
        Succeed();
    return fd;
}

// The parent's descriptor and the last component, which the *at calls then
// take without following.
FileDescriptor ConfinedFolder::OpenParent(const QString &path, QByteArray &leaf) const
{
    const auto relative = Relative(path);
    if (!relative || *relative == ".") {
        errno = relative ? EBUSY : EXDEV;
        return FileDescriptor();
    }
    const qsizetype slash = relative->lastIndexOf('/');
    leaf = relative->mid(slash + 1);
    return Resolve(slash < 0 ? QByteArray(".") : relative->left(slash), O_PATH | O_DIRECTORY, 0, true);
}

FileDescriptor ConfinedFolder::CreateBeside(const QString &target, QString (*nameFor)(const QString &fileName),
                                            QString &name) const
{
    QByteArray leaf;
    const FileDescriptor parent = OpenParent(target, leaf);
    if (!parent.IsOpen()) {
        Fail(target, "cannot write beside");
        return FileDescriptor();
    }
    const QString folder = QDir::cleanPath(target).section(QLatin1Char('/'), 0, -2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString fileName = nameFor(QFile::decodeName(leaf));
        FileDescriptor fd(::openat(parent.get(), QFile::encodeName(fileName).constData(),
                                   O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.IsOpen() || errno != EEXIST) {
            name = folder + QLatin1Char('/') + fileName;
            if (!fd.IsOpen())
                Fail(name, "cannot create");
            else
                Succeed();
            return fd;
        }
    }
    Fail(target, "no free name beside");
    return FileDescriptor();
}

bool ConfinedFolder::MakeFolder(const QString &path, mode_t mode, bool fresh) const
{
    QByteArray leaf;
    const FileDescriptor parent = OpenParent(path, leaf);
    if (parent.get() < 0)
        return Fail(path, "cannot make the folder");
    if (::mkdirat(parent.get(), leaf.constData(), mode) == 0)
        return Succeed();
    if (errno != EEXIST || fresh)
        return Fail(path, "cannot make the folder");
    struct stat status {};
    if (::fstatat(parent.get(), leaf.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(status.st_mode))
            return Succeed();
        if (S_ISLNK(status.st_mode)) {
            // A link to a folder that stays beneath serves as the folder.
            const FileDescriptor folder = Resolve(*Relative(path), O_PATH | O_DIRECTORY, 0, true);
            return folder.IsOpen() ? Succeed() : Fail(path, "cannot make the folder");
        }
        errno = EEXIST;
    }
    return Fail(path, "cannot make the folder");
}

bool ConfinedFolder::MakeFolders(const QString &path) const
{
    const auto relative = Relative(path);
    if (!relative) {
        errno = EXDEV;
        return Fail(path, "outside");
    }
    if (*relative == ".")
        return Succeed();
    QString current = base_;
    for (const QByteArray &component : relative->split('/')) {
        current = (current.endsWith(QLatin1Char('/')) ? current : current + QLatin1Char('/')) + QFile::decodeName(component);
        if (!MakeFolder(current))
            return false;
    }
    return true;
}

struct ConfinedFolder::Parents {
    FileDescriptor from;
    FileDescriptor to;
    QByteArray fromLeaf;
    QByteArray toLeaf;
};

bool ConfinedFolder::OpenParents(const QString &from, const QString &to, const char *what, Parents &parents) const
{
    parents.from = OpenParent(from, parents.fromLeaf);
    if (!parents.from.IsOpen())
        return Fail(from, what);
    parents.to = OpenParent(to, parents.toLeaf);
    return parents.to.IsOpen() || Fail(to, what);
}

bool ConfinedFolder::Rename(const QString &from, const QString &to, bool replace) const
{
    Parents parents;
    if (!OpenParents(from, to, "cannot rename", parents))
        return false;
    const int fromParent = parents.from.get();
    const int toParent = parents.to.get();
    const QByteArray &fromLeaf = parents.fromLeaf;
    const QByteArray &toLeaf = parents.toLeaf;
    const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
    if (::renameat2(fromParent, fromLeaf.constData(), toParent, toLeaf.constData(), flags) == 0)
        return Succeed();
    if (replace || (errno != EINVAL && errno != ENOSYS))
        return Fail(to, "cannot rename to");
    // A file system that cannot refuse the replacement in the same step.
    struct stat status {};
    if (::fstatat(toParent, toLeaf.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        errno = EEXIST;
        return Fail(to, "cannot rename to");
    }
    if (::renameat(fromParent, fromLeaf.constData(), toParent, toLeaf.constData()) != 0)
        return Fail(to, "cannot rename to");
    return Succeed();
}

bool ConfinedFolder::Remove(const QString &path) const
{
    QByteArray leaf;
    const FileDescriptor parent = OpenParent(path, leaf);
    if (parent.get() < 0)
        return Fail(path, "cannot remove");
    if (::unlinkat(parent.get(), leaf.constData(), 0) == 0)
        return Succeed();
    if ((errno == EISDIR || errno == EPERM) && ::unlinkat(parent.get(), leaf.constData(), AT_REMOVEDIR) == 0)
        return Succeed();
    return Fail(path, "cannot remove");
}

bool ConfinedFolder::RemoveAt(int parent, const QByteArray &leaf) const
{
    struct stat status {};
    if (::fstatat(parent, leaf.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(status.st_mode))
        return ::unlinkat(parent, leaf.constData(), 0) == 0;
    const FileDescriptor folder(::openat(parent, leaf.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return false;
    const std::optional<std::vector<FolderItem>> items = ListFolder(folder.get());
    bool ok = items.has_value();
    for (const FolderItem &item : items.value_or(std::vector<FolderItem> {}))
        ok = RemoveAt(folder.get(), item.name) && ok;
    return ::unlinkat(parent, leaf.constData(), AT_REMOVEDIR) == 0 && ok;
}

bool ConfinedFolder::RemoveTree(const QString &path) const
{
    QByteArray leaf;
    const FileDescriptor parent = OpenParent(path, leaf);
    if (parent.get() < 0 || !RemoveAt(parent.get(), leaf))
        return Fail(path, "cannot remove");
    return Succeed();
}

bool ConfinedFolder::HardLink(const QString &from, const QString &to) const
{
    Parents parents;
    if (!OpenParents(from, to, "cannot link", parents))
        return false;
    if (::linkat(parents.from.get(), parents.fromLeaf.constData(), parents.to.get(), parents.toLeaf.constData(), 0) != 0)
        return Fail(to, "cannot link");
    return Succeed();
}

bool ConfinedFolder::Stat(const QString &path, struct stat &status) const
{
    QByteArray leaf;
    const FileDescriptor parent = OpenParent(path, leaf);
    if (parent.get() < 0 || ::fstatat(parent.get(), leaf.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(path, "cannot look at");
    return Succeed();
}

bool ConfinedFolder::SyncFolderOf(const QString &path) const
{
    QByteArray leaf;
    const FileDescriptor parent = OpenParent(path, leaf);
    // fsync needs a descriptor that can be read, which O_PATH is not.
    FileDescriptor folder(parent.IsOpen() ? ::openat(parent.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    if (!folder.IsOpen() || !SyncFolderLater(std::move(folder)))
        return Fail(path, "cannot sync the folder of");
    return Succeed();
}

// The entry is opened without being followed, then changed through its
// descriptor's name in /proc, which names that very file.
bool ConfinedFolder::SetMode(const QString &path, mode_t mode) const
{
    const FileDescriptor fd = Open(path, O_PATH);
    if (fd.get() < 0 || ::chmod(ProcPath(fd.get()).constData(), mode) != 0)
        return Fail(path, "cannot change the mode of");
    return Succeed();
}

bool ConfinedFolder::SetTimes(const QString &path, const timespec times[2]) const
{
    const FileDescriptor fd = Open(path, O_PATH);
    if (fd.get() < 0 || ::utimensat(AT_FDCWD, ProcPath(fd.get()).constData(), times, 0) != 0)
        return Fail(path, "cannot date");
    return Succeed();
}

} // namespace platform
