#include "platform/file_identity.h"

#include <QFile>

#include <chrono>
#include <ctime>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int64_t Nanoseconds(const timespec &t)
{
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A kernel tick is a few milliseconds; a clock that does not pass the stamp
// in this time does not tick as expected, and the file is read again.
constexpr auto kLongestTick = std::chrono::milliseconds(50);

} // namespace

FileIdentity FileIdentity::Of(const struct stat &status)
{
    return {uint64_t(status.st_dev), uint64_t(status.st_ino), int64_t(status.st_size), Nanoseconds(status.st_mtim),
            Nanoseconds(status.st_ctim)};
}

std::optional<FileIdentity> IdentityOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileIdentity::Of(status);
}

std::optional<FileIdentity> IdentityOf(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileIdentity::Of(status);
}

// The kernel stamps changes with its coarse clock cut to the file system's
// grain. A grain of a microsecond or more (whole-microsecond stamps) is not
// trusted; with a finer one, a change after the clock has passed the last
// stamp gets a later one.
bool LaterChangesShow(const FileIdentity &identity)
{
    if (identity.changedNs % 1000 == 0)
        return false;
    // The clock is read once more after the wait's end: a thread that slept
    // past it (a busy machine) looks at the stamp before giving up.
    const auto end = std::chrono::steady_clock::now() + kLongestTick;
    for (;;) {
        const bool last = std::chrono::steady_clock::now() >= end;
        timespec now {};
        if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
            return false;
        if (Nanoseconds(now) > identity.changedNs + 1000)
            return true;
        if (last)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::optional<FileIdentity> IdentityBeforeReading(const QString &path)
{
    const auto identity = IdentityOf(path);
    if (!identity || !LaterChangesShow(*identity))
        return std::nullopt;
    return identity;
}

bool StillSame(const QString &path, const std::optional<FileIdentity> &kept)
{
    return kept && IdentityOf(path) == kept;
}

bool OnlyOwnerWrites(const struct stat &status)
{
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0
        && status.st_nlink == 1;
}

bool OnlyOwnerWrites(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && OnlyOwnerWrites(status);
}

} // namespace platform
