#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

class TAplikacja;
class TRemoteFile;

// A database that the server lists among a product's program files (".fdb",
// ".mdb") may have a companion ini beside it, named by the list's IniName,
// whose section info holds the database's date (DATA) and the number of the
// last server update applied to it (UPDATED). The companion lies in the
// listed file's folder below the product folder.

// Whether the server's file is an update of the local database of the same
// day that has not been applied yet: the companion's DATA is the day of the
// file's time and its UPDATED is missing or below `updateNumber`. With
// `write`, UPDATED then becomes `updateNumber`. A companion that cannot be
// read answers false, with a line in the program log.
bool CheckCompanionUpdate(const TAplikacja &product, const TRemoteFile &file, bool write, int32_t updateNumber);

// After an installed Firebird database (".fdb"): its companion's DATA becomes
// the day of the file's time. Access databases are left alone, and so is a
// database without a companion, and, with a line in the program log, a
// companion whose file has a time that is no date. A companion that cannot
// be written, or that a link takes out of the product, stays as it was: a
// line in the program log says why and the result is false. Throws nothing,
// so the installation goes on with the next file.
bool UpdateCompanionDate(const TAplikacja &product, const TRemoteFile &file);

// Section info, key DATA := "d.m.yyyy" of `date`; every other line of the
// file stays as it is. Through a temporary file renamed over the companion,
// reached from `base` with no symbolic link followed; throws Exception when
// that fails or is refused.
void RewriteCompanionDate(const QString &base, const QString &path, const QDate &date);

// The drawing engine's executable, as its installer recorded it, into the
// product's defaultIDav, when that value exists and the executable is there.
// Reports nothing; interiors products have no such value.
void CopyEnginePathToProduct(const TAplikacja &product);
