#include "platform/new_bytes_mode.h"

#include <QtGlobal>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

mode_t ModeForNewBytes(mode_t replaced, const QString &path)
{
    const mode_t kept = replaced & 07777 & ~mode_t(S_ISUID | S_ISGID);
    if (kept != (replaced & 07777))
        qWarning("New bytes of %s do not keep its set-user or set-group bit: mode %04o becomes %04o",
                 qUtf8Printable(path), unsigned(replaced & 07777), unsigned(kept));
    return kept;
}

bool KeepOwnerAndMode(int fd, const struct stat &now, uid_t owner, gid_t group, mode_t mode)
{
    if ((now.st_uid != owner || now.st_gid != group) && ::fchown(fd, owner, group) != 0 && errno == EPERM
        && now.st_gid != group)
        ::fchown(fd, uid_t(-1), group);
    return ((now.st_mode & 07777) == mode && now.st_uid == owner && now.st_gid == group) || ::fchmod(fd, mode) == 0;
}

} // namespace platform
