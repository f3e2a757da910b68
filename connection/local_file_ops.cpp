#include "connection/local_file_ops.h"

#include "platform/confined_folder.h"
#include "platform/confined_save_file.h"
#include "platform/dos_datetime.h"
#include "platform/file_descriptor.h"
#include "platform/safe_path.h"

#include <QFile>
#include <QFileInfo>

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

// Tries an exclusive lock through a handle of our own; `heldByOther` tells
// whether someone else held one. Only a regular file is locked: the open
// never waits (a FIFO without a writer would hold it for ever), never
// follows a link at the end, and what it opened is checked before the lock.
bool TryExclusiveLock(int folder, const QByteArray &name, int openFlags, bool *heldByOther)
{
    if (heldByOther)
        *heldByOther = false;
    const platform::FileDescriptor fd(
        ::openat(folder, name.constData(), openFlags | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const bool locked = ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
    if (heldByOther)
        *heldByOther = !locked && errno == EWOULDBLOCK;
    return locked; // closing lets go of our lock
}

bool CopyContent(QFile &from, platform::ConfinedSaveFile &to)
{
    QByteArray block;
    for (;;) {
        block = from.read(kCopyBlock);
        if (block.isEmpty())
            return from.error() == QFileDevice::NoError && from.atEnd();
        if (!to.Write(block))
            return false;
    }
}

bool EntryExists(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Gives the file at `target` the second name `aside`. A hard link keeps the
// target in place until the new copy replaces it; where the file system has
// none, the target is renamed, which leaves it missing until then.
bool SetAside(const platform::ConfinedFolder &base, const QString &target, const QString &aside)
{
    if (EntryExists(aside) && !base.Remove(aside))
        return false;
    StepDone(CopyStep::EarlierAsideRemoved);
    const bool kept = base.HardLink(target, aside) || (!base.MetLink() && base.Rename(target, aside, true));
    if (kept)
        StepDone(CopyStep::OldSetAside);
    return kept;
}

bool Refused(const QString &why, QString *error)
{
    if (error)
        *error = why;
    return false;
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
    return TryExclusiveLock(AT_FDCWD, QFile::encodeName(path), O_RDWR, nullptr);
}

bool IsInUse(const QString &path)
{
    return IsInUseAt(AT_FDCWD, QFile::encodeName(path));
}

bool IsInUseAt(int folder, const QByteArray &name)
{
    bool held = false;
    TryExclusiveLock(folder, name, O_RDONLY, &held);
    return held;
}

const char *NonRegularKind(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return nullptr;
    if (S_ISDIR(status.st_mode))
        return "a folder";
    if (S_ISFIFO(status.st_mode))
        return "a FIFO";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "a device";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    return nullptr;
}

bool CopyOver(const QString &base, int source, const QString &target, const QString &asideAs, QString *error,
              const std::function<bool(int copy)> &checkCopy)
{
    if (asideAs.isEmpty() && IsInUse(target))
        return false;
    QFile from;
    if (::lseek(source, 0, SEEK_SET) != 0 || !from.open(source, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    const platform::ConfinedFolder folder(base);
    platform::ConfinedSaveFile to(folder, target);
    if (!to.Open())
        return Refused(to.Error(), error);
    // A full disk says so; a source that cannot be read fails as before.
    if (!CopyContent(from, to))
        return to.Error().isEmpty() ? false : Refused(to.Error(), error);
    if (checkCopy && !(to.Device().flush() && checkCopy(to.Device().handle())))
        return Refused(QStringLiteral("the copy of '%1' is not the file that was checked").arg(target), error);
    StepDone(CopyStep::CopyWritten);
    if (!asideAs.isEmpty() && EntryExists(target) && !SetAside(folder, target, asideAs))
        return Refused(folder.Error(), error);
    if (!to.Commit()) {
        if (!asideAs.isEmpty() && !EntryExists(target))
            folder.Rename(asideAs, target, false); // the old file gets its name back
        return Refused(to.Error(), error);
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

bool SetFileDate(const QString &base, const QString &path, int32_t packedDate, QString *error)
{
    const QDateTime when = platform::FileDateToDateTime(uint32_t(packedDate));
    if (!when.isValid())
        return false;
    const qint64 ms = when.toMSecsSinceEpoch();
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000}};
    const platform::ConfinedFolder folder(base);
    return folder.SetTimes(path, times) || Refused(folder.Error(), error);
}

} // namespace localfile
