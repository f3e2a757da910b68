#pragma once

#include <QFile>

#include <cerrno>
#include <utility>

#include <sys/types.h>
#include <unistd.h>

namespace platform {

// Owns a POSIX file descriptor (negative: none) and closes it at the end of
// its scope: what a function that opens one hands back, so that no path out
// of its caller, an exception's included, leaves it open.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // The descriptor handed to a new owner (a QFile, a child) that closes it.
    [[nodiscard]] int Release() { return std::exchange(fd_, -1); }
    // Closes it now; false, with errno set, when the close reports an error
    // (a file system may tell of a failed write only then).
    bool Close() { return fd_ < 0 || ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_ = -1;
};

// `file` opened on the descriptor, which it then owns and closes; when it
// cannot be opened, `fd` keeps it.
inline bool OpenFileOn(QFile &file, FileDescriptor &fd, QIODevice::OpenMode mode)
{
    if (!fd.IsOpen() || !file.open(fd.get(), mode, QFileDevice::AutoCloseHandle))
        return false;
    static_cast<void>(fd.Release());
    return true;
}

// Writes all `size` bytes, going on after a short write or a signal; false
// with errno set (a full disk gives ENOSPC) when the file takes no more.
inline bool WriteWhole(int fd, const char *data, long long size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace platform
