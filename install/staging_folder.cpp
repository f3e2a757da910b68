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

platform::FileDescriptor OpenFolder(int folder, const QByteArray &name)
{
    return platform::FileDescriptor(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool RemoveTree(int folder, const QByteArray &name)
{
    {
        const platform::FileDescriptor sub = OpenFolder(folder, name);
        if (!sub.IsOpen())
            return ::unlinkat(folder, name.constData(), 0) == 0 || errno == ENOENT;
        for (const platform::FolderItem &entry : EntriesOrNone(sub.get()))
            RemoveTree(sub.get(), entry.name);
    }
    return ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

platform::FileDescriptor MakePrivateFolder(int parent, const QByteArray &name)
{
    if (::mkdirat(parent, name.constData(), 0700) != 0)
        return platform::FileDescriptor(-1);
    platform::FileDescriptor fd = OpenFolder(parent, name);
    struct stat status {};
    if (fd.IsOpen() && ::fstat(fd.get(), &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0)
        return fd;
    errno = EEXIST;
    return platform::FileDescriptor(-1);
}

void RemoveHeldFolder(int parent, const QByteArray &name, int fd)
{
    for (const platform::FolderItem &entry : EntriesOrNone(fd))
        RemoveTree(fd, entry.name);
    struct stat status {};
    if (::fstat(fd, &status) == 0 && SameEntry(parent, name, status))
        ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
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
    for (int attempt = 0; attempt < 100 && !fd_.IsOpen(); ++attempt) {
        const QByteArray name = start + QByteArray::number(QRandomGenerator::global()->bounded(1 << 24), 16)
                                          .rightJustified(kUniqueDigits, '0');
        fd_ = MakePrivateFolder(parent, name);
        if (fd_.IsOpen())
            name_ = name;
        else if (errno != EEXIST)
            return;
    }
}

StagingFolder::~StagingFolder()
{
    if (fd_.IsOpen())
        RemoveHeldFolder(parent_, name_, fd_.get());
}

} // namespace atfolder
