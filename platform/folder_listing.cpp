#include "platform/folder_listing.h"

#include "platform/file_descriptor.h"

#include <QFile>

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

EntryKind KindOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISREG(mode))
        return EntryKind::File;
    return S_ISLNK(mode) ? EntryKind::Link : EntryKind::Special;
}

// The type the folder itself holds for the entry, as readdir gives it; a
// file system that gives none has the entry looked at in the folder.
EntryKind EntryKindOf(int folder, const dirent &entry)
{
    switch (entry.d_type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_REG:
        return EntryKind::File;
    case DT_LNK:
        return EntryKind::Link;
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Special;
    }
    struct stat status {};
    if (::fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Unknown;
    return KindOfMode(status.st_mode);
}

} // namespace

std::optional<std::vector<FolderItem>> ListFolder(int folder)
{
    // A descriptor of its own: the listing moves its offset and closes it.
    FileDescriptor own(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::unique_ptr<DIR, int (*)(DIR *)> listing(own.IsOpen() ? ::fdopendir(own.get()) : nullptr, &::closedir);
    if (!listing)
        return std::nullopt;
    static_cast<void>(own.Release());
    std::vector<FolderItem> items;
    errno = 0;
    while (const dirent *entry = ::readdir(listing.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            items.push_back({name, EntryKindOf(::dirfd(listing.get()), *entry)});
        errno = 0;
    }
    // readdir ends with errno set when the folder could not be read to its
    // end: a part of a listing is no listing.
    if (errno != 0)
        return std::nullopt;
    return items;
}

std::optional<std::vector<FolderItem>> ListFolder(const QString &path)
{
    const FileDescriptor folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return std::nullopt;
    return ListFolder(folder.get());
}

} // namespace platform
