#include "connection/local_file_ops.h"

#include "platform/confined_folder.h"
#include "platform/dos_datetime.h"
#include "platform/safe_path.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace localfile {

namespace {

constexpr qint64 kCopyBlock = qint64(1) << 20;

void (*copyStepHook)(CopyStep) = nullptr;

void StepDone(CopyStep step)
{
    if (copyStepHook)
        copyStepHook(step);
}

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

// Gives the file at `target` the second name `aside`. A hard link keeps the
// target in place until the new copy replaces it; where the file system has
// none, the target is renamed, which leaves it missing until then.
bool SetAside(const QString &target, const QString &aside)
{
    if (QFile::exists(aside) || QFileInfo(aside).isSymLink()) {
        if (!QFile::remove(aside))
            return false;
    }
    StepDone(CopyStep::EarlierAsideRemoved);
    const bool kept = ::link(QFile::encodeName(target).constData(), QFile::encodeName(aside).constData()) == 0
                   || QFile::rename(target, aside);
    if (kept)
        StepDone(CopyStep::OldSetAside);
    return kept;
}

} // namespace

bool ClearReadOnly(const QString &base, const QString &path)
{
    if (!platform::StaysInsideOnDisk(base, path))
        return false;
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0)
        return errno == ENOENT;
    // A link has no read-only attribute of its own.
    if (S_ISLNK(status.st_mode) || (status.st_mode & S_IWUSR))
        return true;
    // Should a link have come on the way since, it is refused, not followed.
    return platform::ConfinedFolder(base).SetMode(path, (status.st_mode & 07777) | S_IWUSR);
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

bool CopyOver(const QString &source, const QString &target, const QString &asideAs)
{
    if (asideAs.isEmpty() && IsInUse(target))
        return false;
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly))
        return false;
    QSaveFile to(target);
    if (!to.open(QIODevice::WriteOnly))
        return false;
    if (!CopyContent(from, to) || !to.flush()) {
        to.cancelWriting();
        return false;
    }
    StepDone(CopyStep::CopyWritten);
    if (!asideAs.isEmpty() && QFileInfo::exists(target) && !SetAside(target, asideAs)) {
        to.cancelWriting();
        return false;
    }
    if (!to.commit()) {
        if (!asideAs.isEmpty() && !QFileInfo::exists(target))
            QFile::rename(asideAs, target); // the old file gets its name back
        return false;
    }
    StepDone(CopyStep::CopyRenamed);
    return true;
}

void SetCopyStepHook(void (*hook)(CopyStep step))
{
    copyStepHook = hook;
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
