#pragma once

#include <QString>

class TProfileIni;

// The small ini file beside a tile or grout database that holds its identity:
// the database path with its extension replaced by ".ini" (an ".ini" base is
// its own sidecar). The files come from Windows, where letter case does not
// count: an existing file whose name differs only in case ("TILES.INI"
// beside "tiles.fdb") is the sidecar; when there is none, the ".ini" name.
QString SidecarIniPath(const QString &databasePath);

// The extension with its dot, as written ("" when there is none).
QString FileExtension(const QString &path);

// The identity a sidecar holds in section "info": BAZA (the producer), DATA,
// IDBAZY (the database id) and URL (the server database of an ".ini" base).
struct TSidecarIdentity {
    QString Name;
    QString Date;
    QString Id;
    QString Url;
};

TSidecarIdentity ReadSidecarIdentity(const TProfileIni &ini);
// BAZA, DATA and IDBAZY; URL comes with the file and stays as it is.
void WriteSidecarIdentity(TProfileIni &ini, const QString &name, const QString &date, const QString &id);

// Writes the sidecar whole through a hidden file renamed over it, with no
// symbolic link followed below the database's folder: a link at the sidecar's
// own name is replaced by the file, never written through. False, with
// `error` saying why, when nothing was written.
bool SaveSidecarIni(const TProfileIni &ini, const QString &iniPath, QString &error);
