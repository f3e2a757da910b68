#pragma once

#include <QString>

// Windows absolute paths that the program writes to (the diagnostic log on
// C:, the system folder) map into the environment root: "X:\a\b" becomes
// <root>/drive_x/a/b.
namespace platform {

// The mapped path, or an empty text when `windowsPath` is not an absolute
// drive path or tries to climb out of its drive with "..".
QString MapWindowsPath(const QString &windowsPath);

// A folder or file as another program recorded it: a Windows drive path is
// mapped as above, anything else is taken as a path of this system with "\"
// read as "/".
QString LocalPath(const QString &recorded);

// <root>/drive_c/windows/system32, without a trailing "/".
QString SystemFolder();

} // namespace platform
