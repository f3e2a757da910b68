/*
 * Checks how proxy settings are read from and saved to the registry, with passwords kept in an
 * in-memory secret store. Loading takes the system proxy only while the program's own key is
 * absent. Saving keeps the password out of the registry, stores it under the username, and writes
 * one log line without the password when no store is available. A plaintext password that an older
 * version left in the registry is moved out on the first load. Each test builds its own
 * TestEnvironment before touching the registry.
 */
#include "connection/proxy_settings.h"
#include "platform/registry.h"
#include "tests/connection/ruv_dm_fixture.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using FakeSecrets = conntest::MemorySecrets;

// A failing ASSERT here returns only from this helper, and the calling test goes on.
void SetSystemProxy(int enabled, const QString &server)
{
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(kInternetSettingsKey, true));
    reg.WriteInteger(QStringLiteral("ProxyEnable"), enabled);
    reg.WriteString(QStringLiteral("ProxyServer"), server);
}

// The program's key as a user with basic authentication left it.
void WriteAuthenticatedKey(TRegistry &reg, int port, const QString &user)
{
    // No password value is written, so each caller decides whether one exists.
    ASSERT_TRUE(reg.OpenKey(kProxyInfoKey, true));
    reg.WriteString(QStringLiteral("ProxyServer"), QStringLiteral("p"));
    reg.WriteInteger(QStringLiteral("ProxyPort"), port);
    reg.WriteInteger(QStringLiteral("BasicAuthentication"), 1);
    reg.WriteString(QStringLiteral("ProxyUsername"), user);
}

} // namespace

TEST(ParseSystemProxy, HostAndPortRules)
{
    // A null host means parsing must fail. With protocol lists the http entry is taken, so the
    // second case yields b and 3128. Ports 0 and 65535 are refused while 65534 passes. A missing
    // port, a port that is not a number, and an empty host are refused.
    const std::tuple<const char *, const char *, int> cases[] = {
        {"proxy.lan:8080", "proxy.lan", 8080},
        {"ftp=a:21;http=b:3128;https=c:443", "b", 3128},
        {"proxy.lan", nullptr, 0},
        {"proxy.lan:0", nullptr, 0},
        {"proxy.lan:65535", nullptr, 0},
        {"proxy.lan:65534", "proxy.lan", 65534},
        {"proxy.lan:abc", nullptr, 0},
        {":8080", nullptr, 0},
    };
    for (const auto &[text, host, port] : cases) {
        const auto parsed = ParseSystemProxy(QString::fromLatin1(text));
        ASSERT_EQ(parsed.has_value(), host != nullptr) << text;
        if (host) {
            EXPECT_EQ(parsed->first, QString::fromLatin1(host));
            EXPECT_EQ(parsed->second, port);
        }
    }
}

TEST(ProxySettings, SystemProxyOnlyUntilTheProgramKeyExists)
{
    testsupport::TestEnvironment env;
    FakeSecrets secrets;
    SetSystemProxy(1, QStringLiteral("proxy.lan:8080"));
    ProxyParams first;
    LoadProxySettings(first, secrets);
    EXPECT_EQ(first.server, QStringLiteral("proxy.lan"));
    EXPECT_EQ(first.port, 8080);

    // Saving even empty settings creates the program key, and after that the still-enabled system
    // proxy is ignored.
    SaveProxySettings(ProxyParams{}, secrets, {});
    ProxyParams later;
    LoadProxySettings(later, secrets);
    EXPECT_TRUE(later.server.isEmpty());
    EXPECT_EQ(later.port, 0);

    SetSystemProxy(0, QStringLiteral("proxy.lan:8080"));
}

TEST(ProxySettings, PasswordGoesToTheKeyringNotTheRegistry)
{
    testsupport::TestEnvironment env;
    FakeSecrets secrets;
    // Fields in order: server, port, basic authentication, username, password.
    ProxyParams proxy{QStringLiteral("p"), 3128, true, QStringLiteral("anna"), QStringLiteral("s3cret")};
    SaveProxySettings(proxy, secrets, {});
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kProxyInfoKey));
    EXPECT_EQ(reg.ReadString(QStringLiteral("ProxyPassword")), QString());
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("BasicAuthentication")), 1);
    // The store is keyed by the username.
    EXPECT_EQ(secrets.stored[QStringLiteral("anna")], QStringLiteral("s3cret"));

    ProxyParams loaded;
    LoadProxySettings(loaded, secrets);
    EXPECT_EQ(loaded.server, QStringLiteral("p"));
    EXPECT_EQ(loaded.port, 3128);
    EXPECT_TRUE(loaded.basicAuthentication);
    EXPECT_EQ(loaded.username, QStringLiteral("anna"));
    EXPECT_EQ(loaded.password, QStringLiteral("s3cret"));

    // Turning authentication off removes all three values from the key and empties the store.
    proxy.basicAuthentication = false;
    SaveProxySettings(proxy, secrets, {});
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("BasicAuthentication")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("ProxyUsername")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("ProxyPassword")));
    EXPECT_TRUE(secrets.stored.empty());
}

TEST(ProxySettings, NoKeyringKeepsThePasswordForTheRunAndSaysSo)
{
    testsupport::TestEnvironment env;
    FakeSecrets secrets;
    secrets.available = false;
    QStringList log;
    SaveProxySettings({QStringLiteral("p"), 1, true, QStringLiteral("u"), QStringLiteral("pw")}, secrets,
                      [&](const QString &line) { log.append(line); });
    // Without a store there is exactly one log line, and it never carries the password.
    ASSERT_EQ(log.size(), 1);
    EXPECT_FALSE(log[0].contains(QStringLiteral("pw")));
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kProxyInfoKey));
    EXPECT_EQ(reg.ReadString(QStringLiteral("ProxyPassword")), QString());
}

TEST(ProxySettings, AuthenticationWithoutPasswordValueGivesEmptyCredentials)
{
    testsupport::TestEnvironment env;
    FakeSecrets secrets;
    TRegistry reg(HKEY_CURRENT_USER);
    WriteAuthenticatedKey(reg, 80, QStringLiteral("u"));
    reg.WriteString(QStringLiteral("ProxyPort2"), QStringLiteral("x"));
    // The registry says authentication is on, but no password is found, so both username and
    // password come back empty and the old values are overwritten.
    ProxyParams proxy{{}, 0, false, QStringLiteral("old"), QStringLiteral("old")};
    LoadProxySettings(proxy, secrets);
    EXPECT_TRUE(proxy.basicAuthentication);
    EXPECT_TRUE(proxy.username.isEmpty());
    EXPECT_TRUE(proxy.password.isEmpty());
    // A value of the wrong type reads as missing.
    reg.WriteString(QStringLiteral("ProxyPort"), QStringLiteral("eighty"));
    ProxyParams typed;
    LoadProxySettings(typed, secrets);
    EXPECT_TRUE(typed.server.isEmpty());
}

// An older version left the password in the registry in the clear.
TEST(ProxySettings, AnOldRegistryPasswordMovesToTheKeyringAtFirstRead)
{
    for (const bool keyring : {true, false}) {
        SCOPED_TRACE(keyring ? "keyring" : "no keyring");
        testsupport::TestEnvironment env;
        FakeSecrets secrets;
        secrets.available = keyring;
        {
            TRegistry reg(HKEY_CURRENT_USER);
            WriteAuthenticatedKey(reg, 3128, QStringLiteral("anna"));
            reg.WriteString(QStringLiteral("ProxyPassword"), QStringLiteral("old s3cret"));
        }
        QStringList log;
        ProxyParams proxy;
        LoadProxySettings(proxy, secrets, [&](const QString &line) { log.append(line); });
        EXPECT_EQ(proxy.username, QStringLiteral("anna"));
        EXPECT_EQ(proxy.password, QStringLiteral("old s3cret"));
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKeyReadOnly(kProxyInfoKey));
        EXPECT_EQ(reg.ReadString(QStringLiteral("ProxyPassword")), QString());
        // The raw registry file is searched as well, so the password must be gone from disk and
        // not just from the value.
        EXPECT_FALSE(testsupport::ReadFile(platform::RegistryFilePath(HKEY_CURRENT_USER)).contains("s3cret"));
        if (keyring) {
            EXPECT_EQ(secrets.stored[QStringLiteral("anna")], QStringLiteral("old s3cret"));
            EXPECT_TRUE(log.isEmpty()) << log.join(u'|').toStdString();
            ProxyParams again;
            // A second load still finds the password, now from the store because the registry
            // value is gone.
            LoadProxySettings(again, secrets);
            EXPECT_EQ(again.password, QStringLiteral("old s3cret"));
        } else {
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(log[0].contains(QStringLiteral("this run only")));
            EXPECT_FALSE(log[0].contains(QStringLiteral("s3cret")));
        }
    }
}
