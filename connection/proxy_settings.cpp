/*
 * Loads and saves proxy settings under the current user's registry and keeps the password in a
 * secret store. Loading reads the program's key when it opens, and otherwise takes only server and
 * port from the system's Internet settings. A clear-text password found in the registry is used as
 * it is and then moved into the store. Saving writes server and port, and either writes the
 * credentials or removes them along with the previous user's secret.
 */
#include "connection/proxy_settings.h"

#include "platform/registry.h"

namespace {

// Values of the wrong type read as missing instead of ending the load.
std::optional<QString> ReadText(TRegistry &reg, const QString &name)
{
    // Any ERegistryException from the check or the read lands here, so the caller gets nullopt,
    // just as for a missing value.
    try {
        if (reg.ValueExists(name))
            return reg.ReadString(name);
    } catch (const ERegistryException &) {
    }
    return std::nullopt;
}

std::optional<int> ReadNumber(TRegistry &reg, const QString &name)
{
    try {
        if (reg.ValueExists(name))
            return reg.ReadInteger(name);
    } catch (const ERegistryException &) {
    }
    return std::nullopt;
}

// Where no secret store takes the password, it lives for this run only.
void StoreSecret(ProxySecretStore &secrets, const QString &user, const QString &password, const ProxyLog &log)
{
    // A refused store only writes a log line; the password the caller holds is left as it is.
    if (!secrets.Store(user, password) && log)
        log(QStringLiteral("The proxy password could not be stored in the system keyring; it was kept for this run only."));
}

// Older versions kept the password in the registry in the clear. At its
// first read it moves to the secret store and the registry value is blanked.
void MoveOldPassword(const QString &user, const QString &password, ProxySecretStore &secrets,
                     const ProxyLog &log)
{
    StoreSecret(secrets, user, password, log);
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(kProxyInfoKey, false)) {
            // The value is blanked, not deleted: the next load then sees an empty ProxyPassword
            // and asks the secret store, whereas a missing value would clear the user name and
            // password.
            reg.WriteString(QStringLiteral("ProxyPassword"), QString());
            return;
        }
    } catch (const ERegistryException &) {
    }
    if (log)
        log(QStringLiteral("The proxy password of an older version could not be removed from the registry."));
}

void LoadFromProgramKey(TRegistry &reg, ProxyParams &proxy, ProxySecretStore &secrets, const ProxyLog &log)
{
    const auto server = ReadText(reg, QStringLiteral("ProxyServer"));
    const auto port = ReadNumber(reg, QStringLiteral("ProxyPort"));
    // Server and port are taken only as a pair; if either is missing, both keep their earlier
    // values.
    if (server && port) {
        proxy.server = *server;
        proxy.port = *port;
    }
    const auto basic = ReadNumber(reg, QStringLiteral("BasicAuthentication"));
    if (!basic)
        return;
    proxy.basicAuthentication = *basic != 0;
    const auto user = ReadText(reg, QStringLiteral("ProxyUsername"));
    const auto password = ReadText(reg, QStringLiteral("ProxyPassword"));
    if (proxy.basicAuthentication && user && password) {
        proxy.username = *user;
        // An empty registry password means the store holds the password; if nothing is stored
        // there, the password is empty.
        proxy.password = password->isEmpty() ? secrets.Load(*user).value_or(QString()) : *password;
        if (!password->isEmpty())
            MoveOldPassword(*user, *password, secrets, log);
    } else {
        proxy.username.clear();
        proxy.password.clear();
    }
}

void LoadFromSystem(ProxyParams &proxy)
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(kInternetSettingsKey))
        return;
    const auto enabled = ReadNumber(reg, QStringLiteral("ProxyEnable"));
    if (!enabled || *enabled == 0)
        return;
    // A missing ProxyServer parses as empty text, which yields nullopt and leaves server and port
    // unchanged.
    if (const auto parsed = ParseSystemProxy(ReadText(reg, QStringLiteral("ProxyServer")).value_or(QString()))) {
        proxy.server = parsed->first;
        proxy.port = parsed->second;
    }
}

} // namespace

std::optional<std::pair<QString, int>> ParseSystemProxy(const QString &text)
{
    // For "ftp=a:21;http=proxy:8080;https=b:443", part becomes "proxy:8080;https=b:443"; colon 5
    // gives host "proxy" and semicolon 10 gives port text "8080". A plain "proxy:3128" gives proxy
    // and 3128.
    const qsizetype http = text.indexOf(QStringLiteral("http="));
    const QString part = http >= 0 ? text.mid(http + 5) : text;
    const qsizetype colon = part.indexOf(QLatin1Char(':'));
    const QString host = colon >= 0 ? part.left(colon) : QString();
    const qsizetype semicolon = part.indexOf(QLatin1Char(';'));
    const qsizetype portEnd = semicolon >= 0 ? semicolon : part.size();
    bool isNumber = false;
    const int port = colon >= 0 ? part.mid(colon + 1, portEnd - colon - 1).toInt(&isNumber) : 0;
    // Only ports 1 to 65534 pass; without a colon, isNumber stays false.
    if (host.isEmpty() || !isNumber || port <= 0 || port >= 65535)
        return std::nullopt;
    return std::make_pair(host, port);
}

void LoadProxySettings(ProxyParams &proxy, ProxySecretStore &secrets, const ProxyLog &log)
{
    TRegistry reg(HKEY_CURRENT_USER);
    // A program key that opens wins even if it holds no values; the system's proxy is read only
    // when that key does not open.
    if (reg.OpenKeyReadOnly(kProxyInfoKey)) {
        LoadFromProgramKey(reg, proxy, secrets, log);
        return;
    }
    LoadFromSystem(proxy);
}

void SaveProxySettings(const ProxyParams &proxy, ProxySecretStore &secrets, const ProxyLog &log)
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kProxyInfoKey, true))
        return;
    reg.WriteString(QStringLiteral("ProxyServer"), proxy.server);
    reg.WriteInteger(QStringLiteral("ProxyPort"), proxy.port);
    if (proxy.basicAuthentication) {
        reg.WriteBool(QStringLiteral("BasicAuthentication"), true);
        reg.WriteString(QStringLiteral("ProxyUsername"), proxy.username);
        reg.WriteString(QStringLiteral("ProxyPassword"), QString());
        StoreSecret(secrets, proxy.username, proxy.password, log);
        return;
    }
    // This is read before the values are deleted, so the secret of the user who was stored can be
    // removed.
    const QString previousUser = ReadText(reg, QStringLiteral("ProxyUsername")).value_or(QString());
    for (const char *name : {"BasicAuthentication", "ProxyUsername", "ProxyPassword"}) {
        if (reg.ValueExists(QString::fromLatin1(name)))
            reg.DeleteValue(QString::fromLatin1(name));
    }
    if (!previousUser.isEmpty())
        secrets.Remove(previousUser);
}
