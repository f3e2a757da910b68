#pragma once

#include <QString>

#include <sys/types.h>

struct stat;

// New bytes that take the place of a file keep what its mode lets its owner,
// group and others do, but never the privilege of the bytes they replace: a
// set-user or set-group bit was given to a program someone looked at, and
// the kernel itself clears both at every write by an ordinary user, as
// install(1) and cp(1) drop them.
namespace platform {

// The mode for new bytes at `path`, which replace a file of mode `replaced`:
// its permission bits (and sticky bit), without the set-user and set-group
// bits. A bit dropped is logged with the path.
mode_t ModeForNewBytes(mode_t replaced, const QString &path);

// The mode open(2) gives a new file created 0666 under this process's umask,
// read without changing the umask (umask(2) would, for every thread at once).
// A new file is created owner-only while its bytes are written and takes
// this mode once they are complete.
mode_t ModeForNewFile();

// Gives the open new file `fd` (whose status is `now`) the owner and group of
// the file it replaces where this process may give a file away (root), else
// that group at least where this user is in it; then `mode`, which a change
// of owner may have cut. False, with errno, when the mode cannot be set.
bool KeepOwnerAndMode(int fd, const struct stat &now, uid_t owner, gid_t group, mode_t mode);

} // namespace platform
