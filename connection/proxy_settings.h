#pragma once

#include "connection/http_client.h"

#include <QString>

#include <functional>
#include <optional>

// Where the proxy password is kept instead of the registry: the system
// keyring when one answers.
class ProxySecretStore {
public:
    virtual ~ProxySecretStore() = default;
    virtual bool Store(const QString &user, const QString &password) = 0;
    virtual std::optional<QString> Load(const QString &user) = 0;
    virtual void Remove(const QString &user) = 0;
};

// The program's key and the system's Internet settings, relative to the
// current user.
inline const QString kProxyInfoKey = QStringLiteral("SOFTWARE\\VELDMARK\\Ruvenna6\\ProxyInfo");
inline const QString kInternetSettingsKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

// Lines for the program log; may be empty.
using ProxyLog = std::function<void(const QString &)>;

// From the program's key when it exists, else the system's proxy (server and
// port only). The password comes from the secret store; a password still
// kept in the registry by an older version is taken as it is, moved into the
// secret store and blanked in the registry (when the store refuses it, it
// lives for this run only and `log` says so).
void LoadProxySettings(ProxyParams &proxy, ProxySecretStore &secrets, const ProxyLog &log = {});

// Always writes server and port, so the key exists after the first normal
// end. The registry's ProxyPassword is written empty; when the secret store
// refuses the password, it lives for this run only and `log` says so.
void SaveProxySettings(const ProxyParams &proxy, ProxySecretStore &secrets, const ProxyLog &log);

// Host and port of a system "ProxyServer" text ("host:port" or a list of
// "protocol=host:port" entries separated by ";"); nullopt when unusable.
std::optional<std::pair<QString, int>> ParseSystemProxy(const QString &text);
