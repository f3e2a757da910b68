#pragma once

#include <QByteArray>
#include <QString>

// Reading the small files the program keeps (stores, caches, ini files)
// without trusting what stands at their path: a FIFO, a device or a link to
// one would block the open or never end the read, and a huge file would be
// read whole. Only a regular file is read, and only up to a cap.
namespace platform {

class ConfinedFolder;

enum class FileRead {
    Read,       // a regular file, its bytes (or the first `maxBytes`) read
    Missing,    // nothing at the path
    NotRegular, // a folder, FIFO, device or socket (also behind a link)
    Failed,     // could not be opened or read
};

struct RegularFile {
    FileRead status = FileRead::Missing;
    QByteArray bytes;
    // False when the file holds more than `maxBytes`; `bytes` then holds its
    // first `maxBytes`.
    bool whole = false;
    // Why the file was not read, for a log line.
    QString problem;
    // Tells one version of the file from another: inode, size, modification time.
    QString identity;
};

// Opens without blocking, checks the opened file (so a swap after a check
// cannot slip in) and reads at most `maxBytes` of it. A link to a regular
// file is read as that file.
RegularFile ReadRegularFile(const QString &path, qint64 maxBytes);

// The same for a file below `folder` that is never read through a link: a
// link at `path` (NotRegular) or one on the way that leads out is refused.
RegularFile ReadRegularFileBelow(const ConfinedFolder &folder, const QString &path, qint64 maxBytes);

// Appends what an open file holds from its offset, up to `maxBytes` in all
// in `bytes`; false on a read error (what was read stays).
bool ReadAtMost(int fd, qint64 maxBytes, QByteArray *bytes);

} // namespace platform
