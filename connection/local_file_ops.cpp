#include "connection/local_file_ops.h"

#include "platform/dos_datetime.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace localfile {

namespace {

constexpr qint64 kCopyBlock = qint64(1) << 20;

// Tries an exclusive lock through a handle of our own; `locked` tells
// whether someone else held one.
bool TryExclusiveLock(const QString &path, int openFlags, bool *heldByOther)
{
    const int fd = ::open(QFile::encodeName(path).constData(), openFlags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (heldByOther)
        *heldByOther = !locked && errno == EWOULDBLOCK;
    ::close(fd); // also lets go of our lock
    return locked;
}

bool CopyContent(QFile &from, QSaveFile &to)
{
    QByteArray block;
    for (;;) {
        block = from.read(kCopyBlock);
        if (block.isEmpty())
            return from.error() == QFileDevice::NoError && from.atEnd();
        if (to.write(block) != block.size())
            return false;
    }
}

} // namespace

bool ClearReadOnly(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    const QFile::Permissions permissions = info.permissions();
    if (permissions & QFileDevice::WriteOwner)
        return true;
    return QFile::setPermissions(path, permissions | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

bool OpenExclusive(const QString &path)
{
    return TryExclusiveLock(path, O_RDWR, nullptr);
}

bool IsInUse(const QString &path)
{
    bool held = false;
    TryExclusiveLock(path, O_RDONLY, &held);
    return held;
}

bool CopyOver(const QString &source, const QString &target)
{
    if (IsInUse(target))
        return false;
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly))
        return false;
    QSaveFile to(target);
    if (!to.open(QIODevice::WriteOnly))
        return false;
    if (!CopyContent(from, to)) {
        to.cancelWriting();
        return false;
    }
    return to.commit();
}

qint64 SizeOf(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

bool SetFileDate(const QString &path, int32_t packedDate)
{
    const QDateTime when = platform::FileDateToDateTime(uint32_t(packedDate));
    if (!when.isValid())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace localfile
