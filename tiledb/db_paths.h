#pragma once

#include <QStringList>

// Database folders that the maker's programs registered for each kind of
// database: 1 cabinets, 2 household appliances, 3 interiors, 4 tiles,
// 5 walls, 6 textures; any other kind asks for all six.
inline constexpr int kDbPathsTiles = 4;

// Appends to `folders` every registered folder of the kind that the list does
// not hold yet (letters A to Z compared without regard to case) and returns
// how many it appended. The numbered string values "0", "1", ... of each
// DBPATHS subkey are read under the maker's key, its MANAGER key and the tile
// and kitchen products' keys, on the local machine and then for the current
// user. Missing keys are passed over; a numbered value that is no string
// throws ERegistryException.
int GetDBPaths(QStringList &folders, int kind);
