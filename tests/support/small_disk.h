#pragma once

#include <QString>

#include <functional>

// A file system that is full after a few kilobytes, to see what a write
// says when the disk is full: a tmpfs mounted in a mount namespace of the
// process's own, so nothing of it is seen outside and it goes with the
// process. Making one needs root; a test makes it in a death test's child
// (the threadsafe style starts a fresh process) and skips where it cannot.
namespace testsupport {

// Empty when a small file system can be made here, else why not.
QString SmallDiskUnavailable();

// Makes `folder` (created when missing) a file system of `bytes` bytes for
// this process alone. Empty, or why not.
QString MountSmallDisk(const QString &folder, qint64 bytes);

// Ends a death test's child: `text` to stderr, where the parent matches it,
// and exit code 0 when `ok`, else 1.
[[noreturn]] void EndChild(bool ok, const QString &text);

// Runs `work` in a death test's child whose `folder` is a file system of
// `bytes` bytes, and expects the child to end with EndChild(true, ...) with
// a text matching the regular expression `pattern`. Skips the test where no
// such file system can be made. `folder` lies in the test's temporary
// folder: the child's own temporary folders go beside it.
void ExpectOnSmallDisk(const QString &folder, qint64 bytes, const std::function<void()> &work, const char *pattern);

} // namespace testsupport
