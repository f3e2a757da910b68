// Close-on-exec for descriptors a library opened without it: found in /proc/self/fd after the
// library's call, against those open without the flag before it.
#include "platform/close_on_exec.h"

#include "platform/folder_listing.h"

#include <QString>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::vector<int> InheritableDescriptors()
{
    std::vector<int> inheritable;
    const auto items = ListFolder(QStringLiteral("/proc/self/fd"));
    for (const FolderItem &item : items.value_or(std::vector<FolderItem> {})) {
        bool number = false;
        const int fd = item.name.toInt(&number);
        // The listing's own descriptor is closed by now: F_GETFD fails.
        const int flags = number && fd > STDERR_FILENO ? ::fcntl(fd, F_GETFD) : -1;
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            inheritable.push_back(fd);
    }
    std::sort(inheritable.begin(), inheritable.end());
    return inheritable;
}

void CloseOnExecSince(const std::vector<int> &before)
{
    for (const int fd : InheritableDescriptors()) {
        if (!std::binary_search(before.begin(), before.end(), fd))
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

} // namespace platform
