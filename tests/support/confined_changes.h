#pragma once

#include "platform/file_descriptor.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The only ways a test removes, moves or re-modes what it made. Each takes
// a full path strictly below one of the live temporary folders of the tests
// (testsupport::TemporaryFolder) and refuses anything else, an empty or
// relative path first of all, with a test failure; the change is made by
// descriptor from that folder down, so no link leads it out. A test that
// lost its folder, or built a path from nothing, fails instead of changing
// the folder it runs in.
namespace testsupport {

// A file, a link itself, or a folder with all it holds. True when nothing is
// left at the path (also when nothing was there), as QDir's removal says.
bool Remove(const QString &path);
// Renames `from` to `to`, replacing what `to` names.
bool Move(const QString &from, const QString &to);
// The mode of the entry itself (a link at the end is refused).
bool SetMode(const QString &path, mode_t mode);

// Two entries an attacker swaps again and again, each time in one step
// (renameat2's RENAME_EXCHANGE): both are checked and the folders holding
// them opened once, so a swap costs one call, as the attacker's would.
class Exchange {
public:
    Exchange(const QString &first, const QString &second);
    // False with errno set when the swap failed (ENOENT: one entry is gone).
    bool operator()() const;

private:
    platform::FileDescriptor firstFolder_;
    platform::FileDescriptor secondFolder_;
    QByteArray firstName_;
    QByteArray secondName_;
};

} // namespace testsupport
