#pragma once

#include <vector>

// Every descriptor the program opens is close-on-exec, so that no child
// (an archiver, an installer) holds our files and sockets; where a library
// opens one without the flag and gives no way to ask for it (the socket
// pair libcurl's handle wakes itself with), the descriptors it left so are
// found after the call and given the flag.
namespace platform {

// The descriptors above the standard three that a child started by exec
// would hold now (no FD_CLOEXEC), in ascending order; none known where
// /proc does not show this process.
std::vector<int> InheritableDescriptors();

// Gives close-on-exec to every descriptor inheritable now that was not so
// in `before` (from InheritableDescriptors).
void CloseOnExecSince(const std::vector<int> &before);

} // namespace platform
