#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// One folder's entries read from a descriptor of the folder, so the listing
// and everything done with its names afterwards (through the *at calls on
// the same descriptor) concern one folder, whatever is renamed or swapped on
// its path meanwhile.
namespace platform {

enum class EntryKind {
    Folder,
    File,    // a regular file
    Link,    // a symbolic link itself, never what it points at
    Special, // a FIFO, socket or device
    Unknown, // gone, or not to be looked at, by the time it was typed
};

struct FolderItem {
    QByteArray name;
    EntryKind kind = EntryKind::Unknown;
};

// The entries of the open folder (any descriptor of it, O_PATH too), "." and
// ".." left out, in the file system's order; nothing when it cannot be read.
// The descriptor's own offset is left alone, so a folder can be listed
// again.
std::optional<std::vector<FolderItem>> ListFolder(int folder);

// The same for the folder at `path`; a link there is followed.
std::optional<std::vector<FolderItem>> ListFolder(const QString &path);

} // namespace platform
