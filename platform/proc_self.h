#pragma once

// Whether /proc shows this process, so that its open descriptors
// (/proc/self/fd/N) and working folder (/proc/self/cwd) can be named to a
// child; looked at once.
namespace platform {

bool ProcSelfMounted();

} // namespace platform
