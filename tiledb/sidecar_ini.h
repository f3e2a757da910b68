#pragma once

#include <QString>

// The small ini file beside a tile or grout database that holds its identity:
// the database path with its extension replaced by ".ini" (an ".ini" base is
// its own sidecar).
QString SidecarIniPath(const QString &databasePath);

// The extension with its dot, as written ("" when there is none).
QString FileExtension(const QString &path);
