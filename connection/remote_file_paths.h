#pragma once

#include <QString>

class TRemoteFile;

// Folder steps shared by the download operations of the remote records.
namespace remotepaths {

// A server-given name that stays below the folder it is joined to: not empty,
// not absolute, no drive, no "..".
bool IsSafeName(QStringView name);

// 32 hexadecimal digits.
bool IsMd5Text(QStringView text);

// True when `path` stays below `baseFolder` on disk as well, no symbolic
// link on the way leading out (platform::StaysInsideOnDisk); otherwise false
// with a line in the program log naming the operation.
bool StaysBelow(const QString &baseFolder, const QString &path, const char *operation);

// Creates the record's download folder below `baseFolder` with its missing
// parents, none through a symbolic link, and returns it. Throws Exception ("Could not create dir ...") when
// that fails or the record's folder is refused, also when a symbolic link
// would take it out of the base (then with a line in the program log).
QString MakeTargetFolder(const TRemoteFile &record, const QString &baseFolder);

// Deletes the file at `path` below `baseFolder` when there is one, never
// through a symbolic link (a link met on the way is logged and the file
// stays). True when nothing is left at `path`.
bool RemoveBelow(const QString &baseFolder, const QString &path, const char *operation);

// RemoveBelow that throws Exception ("Could not remove file ...") when the
// file stays.
void RemoveOldCopy(const QString &baseFolder, const QString &path);

} // namespace remotepaths
