#pragma once

#include <QString>

// The viewer's file type as the desktop knows it: a shared-mime-info package
// in $XDG_DATA_HOME/mime/packages and a hidden handler entry in
// $XDG_DATA_HOME/applications, beside the registry's file association.
namespace filetype {

// "application/x-" + the program id in lower case, characters a MIME type
// cannot hold replaced by "-".
QString MimeTypeName(const QString &programId);
QString MimePackagePath(const QString &programId);
QString HandlerEntryPath(const QString &programId);

// Writes both files where they differ and, when something changed, runs
// update-mime-database on the user's MIME folder if the tool is there.
// False when a file could not be written.
bool RegisterMimeType(const QString &extension, const QString &programId, const QString &exePath);

} // namespace filetype
