#pragma once

#include <QProcessEnvironment>
#include <QString>

// What a Firebird root and our tile and grout databases are made of, for the
// tests and the benchmarks alike: no test framework here.
namespace testsupport {

// The package's installation, where the plugins and messages are read from.
inline const QString kFirebirdHome = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
inline const QString kIsqlProgram = QStringLiteral("isql-fb");

// A client root in the existing folder: links to the package's plugins and
// messages, a firebird.conf with the default providers (a plain path opens
// with the embedded engine), no aliases, a lock folder. False when a part
// cannot be made.
bool MakeClientRoot(const QString &path);
// Links to what a Firebird root needs besides its configuration files.
void LinkPackageFiles(const QString &root);
// The process environment with FIREBIRD and FIREBIRD_LOCK at the root.
QProcessEnvironment RootEnvironment(const QString &root);

// Quotes a text for SQL: 'it''s'.
QString SqlText(const QString &text);

enum class TileSchema {
    Old,     // PLYTKI without NORMALMAP_ID and its key
    Current, // every column and key
    NoKeys,  // every column, but no primary or foreign key: rows are told apart by convention only
};

// An isql-fb script that creates the database file from our own DDL (UTF8)
// and runs `content` (inserts) in it, committed.
QString TileDatabaseScript(const QString &path, TileSchema schema, const QString &content);
QString GroutDatabaseScript(const QString &path, const QString &content);

} // namespace testsupport
