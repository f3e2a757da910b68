#pragma once

#include <cerrno>

#include <fcntl.h>
#include <sys/resource.h>

namespace testsupport {

// For its scope the process can open only `more` descriptors beyond those it
// holds now: the soft limit on descriptors goes just above the `more`-th free
// number (the kernel hands out the lowest free one), and back at the end. A
// test runs its work under each limit from 1 up to see every open that can
// fail fail once.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int more)
    {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        int last = -1;
        for (int fd = 0, found = 0; found < more; ++fd) {
            if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
                last = fd;
                ++found;
            }
        }
        rlimit limited = old_;
        limited.rlim_cur = rlim_t(last + 1);
        set_ = ::setrlimit(RLIMIT_NOFILE, &limited) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }
    DescriptorLimit(const DescriptorLimit &) = delete;
    DescriptorLimit &operator=(const DescriptorLimit &) = delete;

    bool IsSet() const { return set_; }

private:
    rlimit old_ {};
    bool set_ = false;
};

} // namespace testsupport
