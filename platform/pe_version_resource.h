#pragma once

#include "platform/version_info_block.h"

#include <QString>

#include <optional>

class QIODevice;

// Our own reader of the version resource of Windows executables and
// libraries (PE32 and PE32+), in place of GetFileVersionInfo. Products are
// recognised by these files, which come from disk and downloads: only the
// headers and the ranges on the way to the resource are read, every offset is
// checked against the file, and a damaged file is simply one without version.
namespace platform {

// The first RT_VERSION resource (first name, first language) of the file.
// nullopt for a missing, non-regular, non-PE, truncated or damaged file, and
// for one without version resource.
std::optional<VersionInfoBlock> ReadVersionInfo(const QString &path);

// The same from an open random-access device (a QFile, a QBuffer).
std::optional<VersionInfoBlock> ReadVersionInfo(QIODevice &device);

} // namespace platform
