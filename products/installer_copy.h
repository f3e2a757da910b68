#pragma once

#include <QString>

#include <optional>

class TRemoteFile;

// An installer as a launcher gets it. The launcher opens the installer by
// the path it is given, later and in another process; a name in a folder
// others can write (the download cache) may lead to another file by then.
// So the bytes of the checked download, read from the very descriptor that
// was checked, go into a fresh folder of our own below the environment
// root, which no other user can write, and the launcher gets that copy's
// path. The copy stays there for the installer, which runs on after us.
namespace installercopy {

// The open file `source`, checked as `file`, copied to
// "<environment root>/installers/<fresh folder>/<file's name>"; where
// `othersWrite`, the copy is checked again. The copy's path, or nothing
// with `why` for the log.
std::optional<QString> MakePrivateCopy(const TRemoteFile &file, int source, bool othersWrite, QString &why);

} // namespace installercopy
