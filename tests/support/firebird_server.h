#pragma once

#include "tests/support/firebird_scripts.h"
#include "tests/support/test_environment.h"

#include <QProcessEnvironment>
#include <QString>

// Real Firebird for the tile database tests, never the package's own
// service. Every process gets a scratch Firebird root (its own firebird.conf,
// links to the package's plugins and messages, its own lock folder), which
// FIREBIRD and FIREBIRD_LOCK point at before the client library is loaded; a
// test that needs a server starts one of its own on a free loopback port.
namespace testsupport {

inline const QString kFirebirdSecuritySql = QStringLiteral("/usr/share/firebird/3.0/security.sql");
inline const QString kFirebirdServerProgram = QStringLiteral("/usr/sbin/firebird");

// Makes the process's scratch root on the first call and sets FIREBIRD and
// FIREBIRD_LOCK; later calls return the same folder. Call it before the first
// Firebird connection of the process. The folder lives until the process
// ends, as the client library keeps reading it.
QString FirebirdClientRoot();

// Runs an isql-fb script with the given environment (the client root's when
// empty); fails the test with isql's output when a statement fails.
void RunIsql(const QString &script, const QProcessEnvironment &environment = {});

// Creates the database file from our own DDL (UTF8) and runs `content`
// (inserts) in it. A tile database has INFO, IMAGES, KOLEKCJE,
// KOLEKCJE_NAZWY, PLYTKI, PLYTKI_NAZWY, PLYTKI_CENY, JEDNOSTKI and RODZAJE;
// the old schema's INFO holds no schema markers unless `content` adds them.
void CreateTileDatabase(const QString &path, TileSchema schema, const QString &content = {});
// INFO, IMAGES and FUGI.
void CreateGroutDatabase(const QString &path, const QString &content = {});

// A Firebird server from a scratch folder: its own firebird.conf on a free
// loopback port (RemoteBindAddress 127.0.0.1), its own security database made
// from the package's security.sql with the given SYSDBA password, and an
// alias for each database added before Start. Stopped by its process id when
// the object goes.
class FirebirdServer {
public:
    explicit FirebirdServer(const QString &sysdbaPassword);
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer &) = delete;
    FirebirdServer &operator=(const FirebirdServer &) = delete;

    // The path of a database file in the server's folder, served under the
    // alias once Start has run; create it before Start.
    QString DatabasePath(const QString &alias) const;
    // Fails the test when the server does not come up.
    void Start();
    void Stop();
    int Port() const { return port_; }
    // "127.0.0.1/<port>:<alias>"
    QString ConnectionString(const QString &alias) const;

private:
    QProcessEnvironment Environment() const;
    void WriteConfiguration();
    void CreateSecurityDatabase();
    bool TryStart();

    testsupport::TemporaryFolder dir_;
    QString password_;
    QStringList aliases_;
    int port_ = 0;
    qint64 pid_ = 0;
};

} // namespace testsupport
