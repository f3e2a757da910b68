#pragma once

#include <QString>

// File operations of the download and install steps.
//
// The products are Windows programs, which keep the files they run open
// without sharing. Here such a holder is a process with an exclusive flock
// on the file: a file so held is "in use" and cannot be overwritten, while it
// can still be renamed, as on Windows.
namespace localfile {

// Gives the owner write permission back (the read-only attribute cleared).
// False when the file exists and that fails.
bool ClearReadOnly(const QString &path);

// Opens the file for reading and writing and takes an exclusive lock on it,
// then lets go; false when it cannot be opened or somebody else holds it.
bool OpenExclusive(const QString &path);

// True when another open handle holds an exclusive lock on the file.
bool IsInUse(const QString &path);

// Copies `source` over `target` through a temporary file beside the target
// that is renamed over it, so the target is either the old or the whole new
// file. False when the target is in use, the source cannot be read or the
// copy cannot be written; the target is then untouched.
bool CopyOver(const QString &source, const QString &target);

// Size of the file, or -1 when there is none.
qint64 SizeOf(const QString &path);

// Sets the file's last-write time to a packed DOS date; false when the date
// is impossible or the time cannot be set.
bool SetFileDate(const QString &path, int32_t packedDate);

} // namespace localfile
