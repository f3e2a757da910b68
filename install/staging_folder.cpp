// Folders held by descriptor: listing, removal of a tree and the archiver's private folder (made
// afresh, checked to be ours and closed to others once opened, removed with what it holds at the
// end; leftovers of a dead run go first).
#include "install/staging_folder.h"

#include "platform/folder_listing.h"

#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace atfolder {

namespace {

constexpr int kUniqueDigits = 6;

bool SameEntry(int folder, const QByteArray &name, const struct stat &known)
{
    struct stat now {};
    return ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == known.st_dev
        && now.st_ino == known.st_ino;
}

// A listing that cannot be read leaves the folder as it is.
std::vector<platform::FolderItem> EntriesOrNone(int folder)
{
    return platform::ListFolder(folder).value_or(std::vector<platform::FolderItem> {});
}

} // namespace

int OpenFolder(int folder, const QByteArray &name)
{
    return ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool RemoveTree(int folder, const QByteArray &name)
{
    const int sub = OpenFolder(folder, name);
    if (sub < 0)
        return ::unlinkat(folder, name.constData(), 0) == 0 || errno == ENOENT;
    for (const platform::FolderItem &entry : EntriesOrNone(sub))
        RemoveTree(sub, entry.name);
    ::close(sub);
    return ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

StagingFolder::StagingFolder(int parent, const QString &prefix) : parent_(parent)
{
    const QByteArray start = prefix.toUtf8();
    for (const platform::FolderItem &entry : EntriesOrNone(parent)) {
        if (entry.kind == platform::EntryKind::Folder && entry.name.startsWith(start)
            && entry.name.size() == start.size() + kUniqueDigits)
            RemoveTree(parent, entry.name);
    }
    // Whatever stands under the name once it is opened must be the folder
    // just made: ours and closed to everybody else. Should another process
    // have put something else there between the two calls, a new name is
    // tried.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const QByteArray name = start + QByteArray::number(QRandomGenerator::global()->bounded(1 << 24), 16)
                                          .rightJustified(kUniqueDigits, '0');
        if (::mkdirat(parent, name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        const int fd = OpenFolder(parent, name);
        struct stat status {};
        if (fd >= 0 && ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0) {
            fd_ = fd;
            name_ = name;
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
}

StagingFolder::~StagingFolder()
{
    if (fd_ < 0)
        return;
    for (const platform::FolderItem &entry : EntriesOrNone(fd_))
        RemoveTree(fd_, entry.name);
    struct stat status {};
    const bool known = ::fstat(fd_, &status) == 0;
    ::close(fd_);
    // Only the folder itself goes: whatever another process put under its
    // name meanwhile stays.
    if (known && SameEntry(parent_, name_, status))
        ::unlinkat(parent_, name_.constData(), AT_REMOVEDIR);
}

} // namespace atfolder
