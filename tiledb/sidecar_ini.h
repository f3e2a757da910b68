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
