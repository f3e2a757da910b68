#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// File operations of the download and install steps.
//
// The products are Windows programs, which keep the files they run open
// without sharing. Here such a holder is a process with an exclusive flock
// on the file: a file so held is "in use" and cannot be overwritten, while it
// can still be renamed, as on Windows.
namespace localfile {

// Gives the owner write permission back (the read-only attribute cleared) to
// the file at `path` below `base`, never through a symbolic link: a link at
// `path` is left as it is, and a path that a link on the way leads out of
// the base is refused. False when the file exists and that fails or is
// refused.
bool ClearReadOnly(const QString &base, const QString &path);

// Opens the file for reading and writing and takes an exclusive lock on it,
// then lets go; false when it cannot be opened or somebody else holds it,
// and for anything but a regular file (a link at the path is not followed).
bool OpenExclusive(const QString &path);

// True when another open handle holds an exclusive lock on the file. Only a
// regular file can be in use: a link at the path, a FIFO or a device is not
// opened long enough to wait on it, and is never in use.
bool IsInUse(const QString &path);
// The same for the entry `name` of an open folder (or AT_FDCWD).
bool IsInUseAt(int folder, const QByteArray &name);

// What the path leads to, a link followed, when it is there and no regular
// file ("a folder", "a FIFO", "a device", "a socket"), for a log line; null
// otherwise. Looking does not open it.
const char *NonRegularKind(const QString &path);

// Copies the open file `source`, read from its start, over `target` below
// `base`: the whole copy is written to a temporary file beside the target
// first and then renamed over it, so at every moment the target is either
// the old or the whole new file. The copy reads only that descriptor, never
// a name: what the caller checked on it is what is copied. False when the
// source cannot be read or the copy cannot be written; the target is then
// untouched.
// `checkCopy`, when given, is run on the written copy (open for reading and
// writing) before it takes the target's name; false there fails the copy,
// with `error` saying so: for a source that others could write while it
// was read.
// A target in use cannot be overwritten: without `asideAs` the copy is
// refused. With it, the old file first gets `asideAs` as a second name (an
// earlier file of that name goes), under which whoever holds it keeps it,
// and the new copy then takes the target's name.
// Every name below `base` is resolved from the base (platform::ConfinedFolder);
// a link on the way that leads out fails the copy, and `error` (when given)
// says so, as it says when the disk is full. The copy keeps the mode (and,
// where it may, the owner) of the file it replaces.
bool CopyOver(const QString &base, int source, const QString &target, const QString &asideAs = {},
              QString *error = nullptr, const std::function<bool(int copy)> &checkCopy = {});

// The steps of CopyOver, in order; the normal copy has the first and last.
enum class CopyStep { CopyWritten = 1, EarlierAsideRemoved, OldSetAside, CopyRenamed };
// Tests only: called after each step of CopyOver, so that a test can end the
// process there. Null (the default) for none.
void SetCopyStepHook(void (*hook)(CopyStep step));

// Size of the file, or -1 when there is none.
qint64 SizeOf(const QString &path);

// Sets the last-write time of the file at `path` below `base` to a packed
// DOS date, never through a symbolic link; false when the date is
// impossible or the time cannot be set (`error` then says why, when given).
bool SetFileDate(const QString &base, const QString &path, int32_t packedDate, QString *error = nullptr);

} // namespace localfile
