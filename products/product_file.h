#pragma once

#include "platform/file_version.h"

#include <QString>

// The products were installed for a file system that ignores letter case, so
// their files are looked up the same way: "ZORVLumio.exe" finds
// "ZorvLumio.exe". Names are fixed by the program, never by the server.
namespace products {

// The path of the regular file `name` in `folder`, or an empty text.
QString ExistingFile(const QString &folder, const QString &name);
inline bool FileExists(const QString &folder, const QString &name)
{
    return !ExistingFile(folder, name).isEmpty();
}

// The module's "FileVersion"; false (and 0.0.0.0) when the file is missing or
// carries no version.
bool ReadModuleVersion(TFileVersion &version, const QString &folder, const QString &name);

} // namespace products
