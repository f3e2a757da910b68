#include "platform/confined_folder.h"

#include "platform/file_descriptor.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Cleared for good once the kernel says it has no openat2.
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

// Each component opened from the one before, none followed when a link.
int WalkOpen(int base, const QByteArray &relative, int flags, mode_t mode)
{
    const QList<QByteArray> components = relative.split('/');
    int current = base;
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        const int next = ::openat(current, components[i].constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        const int saved = next < 0 || CheckEntry(next, true) ? 0 : errno;
        if (current != base)
            ::close(current);
        if (next < 0)
            return -1;
        if (saved != 0) {
            ::close(next);
            errno = saved;
            return -1;
        }
        current = next;
    }
    const int fd = ::openat(current, components.last().constData(), flags, mode);
    const int saved = errno;
    if (current != base)
        ::close(current);
    errno = saved;
    return fd;
}

long KernelOpen(int base, const QByteArray &relative, int flags, mode_t mode)
{
    open_how how {};
    how.flags = uint64_t(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return ::syscall(SYS_openat2, base, relative.constData(), &how, sizeof how);
}

std::vector<QByteArray> FolderNames(int folder)
{
    std::vector<QByteArray> names;
    const int copy = ::dup(folder);
    DIR *dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace

void ConfinedFolder::UseOpenat2(bool use)
{
    useOpenat2 = use;
}

ConfinedFolder::ConfinedFolder(const QString &base) : base_(QDir::cleanPath(base))
{
    fd_ = ::open(QFile::encodeName(base_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        Fail(base_, "cannot open the folder");
}

ConfinedFolder::~ConfinedFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

ConfinedFolder::ConfinedFolder(ConfinedFolder &&other) noexcept
    : base_(std::move(other.base_)), fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_)),
      metLink_(other.metLink_)
{
}

ConfinedFolder &ConfinedFolder::operator=(ConfinedFolder &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        base_ = std::move(other.base_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::move(other.error_);
        metLink_ = other.metLink_;
    }
    return *this;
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

int ConfinedFolder::Resolve(const QByteArray &relative, int flags, mode_t mode) const
{
    flags |= O_NOFOLLOW | O_CLOEXEC;
    // A link at the end would then read as "not a folder"; the check after
    // the open tells it for what it is.
    const bool folderWanted = (flags & O_PATH) && (flags & O_DIRECTORY);
    if (folderWanted)
        flags &= ~O_DIRECTORY;
    int fd = -1;
    if (useOpenat2) {
        const long opened = KernelOpen(fd_, relative, flags, mode);
        if (opened < 0 && errno == ENOSYS)
            useOpenat2 = false;
        else
            fd = int(opened);
    }
    if (!useOpenat2)
        fd = WalkOpen(fd_, relative, flags, mode);
    // O_PATH with O_NOFOLLOW gives the link itself rather than refusing it.
    if (fd >= 0 && (flags & O_PATH) && !CheckEntry(fd, folderWanted)) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int ConfinedFolder::Open(const QString &path, int flags, mode_t mode) const
{
    const auto relative = Relative(path);
    if (!relative) {
        errno = EXDEV;
        Fail(path, "outside");
        return -1;
    }
    const int fd = Resolve(*relative, flags, mode);
    if (fd < 0)
        Fail(path, "cannot open");
    else
        Succeed();
    return fd;
}

// The parent's descriptor and the last component, which the *at calls then
// take without following.
int ConfinedFolder::OpenParent(const QString &path, QByteArray &leaf) const
{
    const auto relative = Relative(path);
    if (!relative || *relative == ".") {
        errno = relative ? EBUSY : EXDEV;
        return -1;
    }
    const qsizetype slash = relative->lastIndexOf('/');
    leaf = relative->mid(slash + 1);
    return Resolve(slash < 0 ? QByteArray(".") : relative->left(slash), O_PATH | O_DIRECTORY, 0);
}

int ConfinedFolder::CreateBeside(const QString &target, QString (*nameFor)(const QString &fileName),
                                 QString &name) const
{
    QByteArray leaf;
    const FileDescriptor parent(OpenParent(target, leaf));
    if (parent.get() < 0) {
        Fail(target, "cannot write beside");
        return -1;
    }
    const QString folder = QDir::cleanPath(target).section(QLatin1Char('/'), 0, -2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString fileName = nameFor(QFile::decodeName(leaf));
        const int fd = ::openat(parent.get(), QFile::encodeName(fileName).constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) {
            name = folder + QLatin1Char('/') + fileName;
            if (fd < 0)
                Fail(name, "cannot create");
            else
                Succeed();
            return fd;
        }
    }
    Fail(target, "no free name beside");
    return -1;
}

bool ConfinedFolder::MakeFolder(const QString &path, mode_t mode, bool fresh) const
{
    QByteArray leaf;
    const FileDescriptor parent(OpenParent(path, leaf));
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
        errno = S_ISLNK(status.st_mode) ? ELOOP : EEXIST;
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
    int from = -1;
    int to = -1;
    QByteArray fromLeaf;
    QByteArray toLeaf;
    ~Parents()
    {
        for (const int fd : {from, to}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
};

bool ConfinedFolder::OpenParents(const QString &from, const QString &to, const char *what, Parents &parents) const
{
    parents.from = OpenParent(from, parents.fromLeaf);
    if (parents.from < 0)
        return Fail(from, what);
    parents.to = OpenParent(to, parents.toLeaf);
    return parents.to >= 0 || Fail(to, what);
}

bool ConfinedFolder::Rename(const QString &from, const QString &to, bool replace) const
{
    Parents parents;
    if (!OpenParents(from, to, "cannot rename", parents))
        return false;
    const int fromParent = parents.from;
    const int toParent = parents.to;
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
    const FileDescriptor parent(OpenParent(path, leaf));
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
    bool ok = true;
    for (const QByteArray &name : FolderNames(folder.get()))
        ok = RemoveAt(folder.get(), name) && ok;
    return ::unlinkat(parent, leaf.constData(), AT_REMOVEDIR) == 0 && ok;
}

bool ConfinedFolder::RemoveTree(const QString &path) const
{
    QByteArray leaf;
    const FileDescriptor parent(OpenParent(path, leaf));
    if (parent.get() < 0 || !RemoveAt(parent.get(), leaf))
        return Fail(path, "cannot remove");
    return Succeed();
}

bool ConfinedFolder::HardLink(const QString &from, const QString &to) const
{
    Parents parents;
    if (!OpenParents(from, to, "cannot link", parents))
        return false;
    if (::linkat(parents.from, parents.fromLeaf.constData(), parents.to, parents.toLeaf.constData(), 0) != 0)
        return Fail(to, "cannot link");
    return Succeed();
}

// The entry is opened without being followed, then changed through its
// descriptor's name in /proc, which names that very file.
bool ConfinedFolder::SetMode(const QString &path, mode_t mode) const
{
    const FileDescriptor fd(Open(path, O_PATH));
    if (fd.get() < 0 || ::chmod(ProcPath(fd.get()).constData(), mode) != 0)
        return Fail(path, "cannot change the mode of");
    return Succeed();
}

bool ConfinedFolder::SetTimes(const QString &path, const timespec times[2]) const
{
    const FileDescriptor fd(Open(path, O_PATH));
    if (fd.get() < 0 || ::utimensat(AT_FDCWD, ProcPath(fd.get()).constData(), times, 0) != 0)
        return Fail(path, "cannot date");
    return Succeed();
}

} // namespace platform
