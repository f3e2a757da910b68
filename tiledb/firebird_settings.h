#pragma once

#include <QString>
#include <QStringList>

// How the Firebird engines reach their databases. Every setting has a
// built-in default and may be changed under the program key's "Firebird"
// subkey of the current user. Passwords are kept there only in the
// scrambled form of ScramblePassword, never written by the program and never
// logged.
//
//   LocalServer     put before the path of a local file; empty opens the
//                   file with the embedded engine ("localhost:" would go
//                   through a server on this machine)
//   LocalUser       account for local files ("SYSDBA")
//   LocalPassword   scrambled
//   Role            SQL role of the tile database engine ("EDYTOR")
//   RemoteUser      account for databases on a server ("SYSDBA")
//   RemotePassword  scrambled
//   TrustedHosts    servers, besides the update server's host, that may be
//                   given the remote account; separated by ";"
struct TFirebirdAccount {
    QString user;
    QString password;
};

struct TFirebirdSettings {
    QString localServer;
    TFirebirdAccount local;
    QString role;
    TFirebirdAccount remote;
    QStringList trustedHosts;

    // The built-in values.
    static TFirebirdSettings Defaults();
    // The defaults overlaid with what the registry holds. A value of the
    // wrong type, or a password that does not descramble, keeps its default
    // and leaves a trace line that names the value only.
    static TFirebirdSettings Load();
};

QString ScramblePassword(const QString &password);
// False for a text that is no scrambled password.
bool DescramblePassword(const QString &scrambled, QString *password);

// Where one database path leads. A path with "fdb://" (this letter case
// only) names a database on a server: every occurrence is removed and the
// rest is the server's connection string. Any other path is a local file,
// made absolute; one the client library would read as a server's connection
// string ("host:path", "host/port:path", "inet://...") is refused, since the
// client would send the local account's name to that host. So is a
// LocalServer that names any host but this machine.
struct TFirebirdTarget {
    QString databaseName; // what the client library is given
    bool remote = false;
    QString host;         // the server named by a remote path; may be empty
    QString refusal;      // why a local path may not be opened; empty when it may
};

TFirebirdTarget ResolveFirebirdPath(const QString &path, const QString &localServer);

// The server of a Firebird connection string: "host:path", "host/port:path",
// "[v6 address]/port:path" or "inet://host:port/path". Empty for a local
// path (a drive letter, an absolute path, a Windows share).
QString FirebirdHostOf(const QString &connectionString);

// The update server's host and the trusted hosts may be given the remote
// account; letter case ignored.
bool MayReceiveRemoteAccount(const QString &host, const TFirebirdSettings &settings);
