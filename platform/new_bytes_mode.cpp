/*
 * Works out the mode and ownership that new bytes get. ModeForNewBytes keeps a replaced file's
 * permission bits without set-user or set-group, and ModeForNewFile applies the umask read from
 * /proc/self/status to 0666. KeepOwnerAndMode gives the open new file the replaced file's owner or
 * group and then the mode.
 */
#include "platform/new_bytes_mode.h"

#include <QByteArray>
#include <QFile>
#include <QList>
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

mode_t ModeForNewFile()
{
    static const mode_t mode = [] {
        // Used when the status file cannot be read or has no parsable Umask line; umask 027 would
        // instead give 0666 & ~027 = 0640.
        mode_t mask = 022;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                bool ok = false;
                const uint value = line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&ok, 8) : 0;
                if (ok)
                    mask = mode_t(value);
            }
        }
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

bool KeepOwnerAndMode(int fd, const struct stat &now, uid_t owner, gid_t group, mode_t mode)
{
    // When the full change is refused with EPERM, the group alone is still tried.
    if ((now.st_uid != owner || now.st_gid != group) && ::fchown(fd, owner, group) != 0 && errno == EPERM
        && now.st_gid != group)
        ::fchown(fd, uid_t(-1), group);
    return ((now.st_mode & 07777) == mode && now.st_uid == owner && now.st_gid == group) || ::fchmod(fd, mode) == 0;
}

} // namespace platform
