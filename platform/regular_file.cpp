#include "platform/regular_file.h"

#include "platform/confined_folder.h"
#include "platform/file_descriptor.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

RegularFile Refused(FileRead status, const QString &problem)
{
    RegularFile file;
    file.status = status;
    file.problem = problem;
    return file;
}

} // namespace

bool ReadAtMost(int fd, qint64 maxBytes, QByteArray *bytes)
{
    char buffer[65536];
    while (bytes->size() < maxBytes) {
        const qint64 want = std::min<qint64>(qint64(sizeof buffer), maxBytes - bytes->size());
        const ssize_t got = ::read(fd, buffer, size_t(want));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        bytes->append(buffer, got);
    }
    return true;
}

namespace {

// O_NONBLOCK: opening a FIFO without a writer returns at once instead of
// waiting for one; for a regular file it changes nothing. O_NOCTTY: a
// terminal in the file's place does not become ours.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

RegularFile ReadOpened(const FileDescriptor &fd, qint64 maxBytes);

} // namespace

RegularFile ReadRegularFile(const QString &path, qint64 maxBytes)
{
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), kReadFlags));
    if (fd.get() < 0) {
        const int error = errno;
        return Refused(error == ENOENT ? FileRead::Missing : FileRead::Failed, ErrorText(error));
    }
    return ReadOpened(fd, maxBytes);
}

RegularFile ReadRegularFileBelow(const ConfinedFolder &folder, const QString &path, qint64 maxBytes)
{
    // No folder (missing, or a link the folder was not reached through) holds no file.
    if (!folder.IsOpen())
        return Refused(FileRead::Missing, folder.Error());
    const FileDescriptor fd = folder.Open(path, kReadFlags);
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ELOOP)
            return Refused(FileRead::NotRegular, QStringLiteral("a symbolic link is not followed"));
        return Refused(error == ENOENT ? FileRead::Missing : FileRead::Failed, folder.Error());
    }
    return ReadOpened(fd, maxBytes);
}

namespace {

RegularFile ReadOpened(const FileDescriptor &fd, qint64 maxBytes)
{
    maxBytes = std::clamp<qint64>(maxBytes, 0, std::numeric_limits<qint64>::max() - 1);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return Refused(FileRead::Failed, ErrorText(errno));
    if (!S_ISREG(info.st_mode))
        return Refused(FileRead::NotRegular, QStringLiteral("not a regular file"));
    RegularFile file;
    file.bytes.reserve(qsizetype(std::min<qint64>(info.st_size, maxBytes)));
    // One byte past the cap, so that a file longer than it (or one that grew
    // since fstat) shows as such.
    if (!ReadAtMost(fd.get(), maxBytes + 1, &file.bytes))
        return Refused(FileRead::Failed, ErrorText(errno));
    file.status = FileRead::Read;
    file.whole = file.bytes.size() <= maxBytes;
    if (!file.whole) {
        file.bytes.truncate(qsizetype(maxBytes));
        file.problem = QStringLiteral("larger than %1 bytes").arg(maxBytes);
    }
    file.identity = QStringLiteral("%1 %2 %3.%4")
                        .arg(info.st_ino)
                        .arg(info.st_size)
                        .arg(info.st_mtim.tv_sec)
                        .arg(info.st_mtim.tv_nsec);
    return file;
}

} // namespace

} // namespace platform
