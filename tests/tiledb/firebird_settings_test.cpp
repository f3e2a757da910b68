/*
 * Tests the settings helpers. ResolveFirebirdPath turns a path and a local-server prefix into a
 * target, or into a refusal. MayReceiveRemoteAccount decides which hosts get the remote account.
 * TFirebirdSettings::Load reads the registry and keeps each default whose value is bad, and the
 * password scrambling round-trips.
 */
#include "tiledb/firebird_settings.h"

#include "environment/my_setup.h"
#include "platform/registry.h"

#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(FirebirdSettings, PathsLeadToLocalFilesOrServers)
{
    // databaseName is what would be passed to the client library, remote whether the remote
    // account applies, and host the server name. refused marks paths that give a reason instead.
    struct Case {
        QString path;
        QString localServer;
        QString databaseName;
        bool remote;
        QString host;
        bool refused = false;
    };
    // Relative paths resolve against the current folder.
    const QString here = QDir::currentPath();
    const Case cases[] = {
        {QStringLiteral("/data/plytki.fdb"), QString(), QStringLiteral("/data/plytki.fdb"), false, QString()},
        {QStringLiteral("/data/plytki.fdb"), QStringLiteral("localhost:"), QStringLiteral("localhost:/data/plytki.fdb"), false, QString()},
        {QStringLiteral("/data/plytki.fdb"), QStringLiteral("127.0.0.1/3051:"), QStringLiteral("127.0.0.1/3051:/data/plytki.fdb"), false,
         QString()},
        // A relative path is the file in the current folder, never a server's alias.
        {QStringLiteral("plytki.fdb"), QString(), here + QStringLiteral("/plytki.fdb"), false, QString()},
        {QStringLiteral("fdb://db.example.com:/srv/tiles.fdb"), QStringLiteral("localhost:"), QStringLiteral("db.example.com:/srv/tiles.fdb"), true,
         QStringLiteral("db.example.com")},
        {QStringLiteral("fdb://10.0.0.5/3051:tiles"), QString(), QStringLiteral("10.0.0.5/3051:tiles"), true, QStringLiteral("10.0.0.5")},
        {QStringLiteral("fdb://C:\\bazy\\tiles.fdb"), QString(), QStringLiteral("C:\\bazy\\tiles.fdb"), true, QString()},
        {QStringLiteral("fdb:///srv/tiles.fdb"), QString(), QStringLiteral("/srv/tiles.fdb"), true, QString()},
        {QStringLiteral("fdb://inet://db.example.com:3050/tiles"), QString(), QStringLiteral("inet://db.example.com:3050/tiles"), true,
         QStringLiteral("db.example.com")},
        {QStringLiteral("fdb://[::1]/3050:tiles"), QString(), QStringLiteral("[::1]/3050:tiles"), true, QStringLiteral("::1")},
        // Local paths the client library would take for a server's database
        // (only the lower-case prefix makes a remote path), and a local
        // server elsewhere, are refused: they would get the local account.
        {QStringLiteral("FDB://db.example.com:/srv/tiles.fdb"), QString(), QStringLiteral("FDB://db.example.com:/srv/tiles.fdb"), false,
         QString(), true},
        {QStringLiteral("db.example.com/3050:/srv/tiles.fdb"), QString(), QStringLiteral("db.example.com/3050:/srv/tiles.fdb"), false,
         QString(), true},
        {QStringLiteral("db.example.com:/srv/tiles.fdb"), QString(), QStringLiteral("db.example.com:/srv/tiles.fdb"), false, QString(), true},
        {QStringLiteral("inet4://db.example.com/tiles"), QString(), QStringLiteral("inet4://db.example.com/tiles"), false, QString(), true},
        {QStringLiteral("/data/a:b.fdb"), QString(), QStringLiteral("/data/a:b.fdb"), false, QString(), true},
        {QStringLiteral("tiles:b.fdb"), QString(), QStringLiteral("tiles:b.fdb"), false, QString(), true},
        {QStringLiteral("/data/plytki.fdb"), QStringLiteral("db.example.com:"), QStringLiteral("db.example.com:/data/plytki.fdb"), false,
         QString(), true},
        {QString(), QString(), QString(), false, QString(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const TFirebirdTarget target = ResolveFirebirdPath(c.path, c.localServer);
        EXPECT_EQ(target.databaseName, c.databaseName);
        EXPECT_EQ(target.remote, c.remote);
        EXPECT_EQ(target.host, c.host);
        // A path is refused exactly when the refusal text is non-empty.
        EXPECT_EQ(!target.refusal.isEmpty(), c.refused) << target.refusal.toStdString();
    }
}

TEST(FirebirdSettings, OnlyTheUpdateServerAndTrustedHostsGetTheRemoteAccount)
{
    // The update server comes from the environment as a full URL with scheme, port, path and mixed
    // case; only its host is compared.
    testsupport::ScopedEnv server("QUILLON_UPDATE_SERVER", "http://Updates.Example.com:8080/ruv/");
    TFirebirdSettings settings = TFirebirdSettings::Defaults();
    settings.trustedHosts = {QStringLiteral("db2.example.com")};
    EXPECT_TRUE(MayReceiveRemoteAccount(QStringLiteral("updates.example.com"), settings));
    // Trusted hosts match regardless of letter case.
    EXPECT_TRUE(MayReceiveRemoteAccount(QStringLiteral("DB2.example.com"), settings));
    EXPECT_FALSE(MayReceiveRemoteAccount(QStringLiteral("evil.example.com"), settings));
    // An empty host never gets the account.
    EXPECT_FALSE(MayReceiveRemoteAccount(QString(), settings));
}

TEST(FirebirdSettings, RegistryOverridesDefaultsAndBadValuesKeepThem)
{
    testsupport::TestEnvironment env;
    const QString trace = env.FilePath(QStringLiteral("trace.txt"));
    testsupport::ScopedEnv traceTo("QUILLON_TRACE", QFile::encodeName(trace));
    // With nothing in the registry, every setting is its default.
    const TFirebirdSettings defaults = TFirebirdSettings::Load();
    EXPECT_EQ(defaults.local.user, QStringLiteral("SYSDBA"));
    EXPECT_EQ(defaults.local.password, QStringLiteral("pondurixa"));
    EXPECT_EQ(defaults.role, QStringLiteral("EDYTOR"));
    // Only the length of the remote default is checked, 9 characters.
    EXPECT_EQ(defaults.remote.password.size(), 9);
    EXPECT_TRUE(defaults.localServer.isEmpty());

    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(kProgramKey + QStringLiteral("\\Firebird"), true));
    reg.WriteString(QStringLiteral("LocalServer"), QStringLiteral("localhost:"));
    // Stored scrambled, so Load has to descramble it back to the original text.
    reg.WriteString(QStringLiteral("RemotePassword"), ScramblePassword(QStringLiteral("zażółć-1")));
    // Text that is not a valid scramble is refused, and the default is kept.
    reg.WriteString(QStringLiteral("LocalPassword"), QStringLiteral("plain text"));
    // An integer where a string is expected is refused, and the default user stays.
    reg.WriteInteger(QStringLiteral("RemoteUser"), 5);
    // Split on ';' with spaces trimmed and empty entries dropped, giving two hosts.
    reg.WriteString(QStringLiteral("TrustedHosts"), QStringLiteral(" a.example.com ;;b.example.com"));
    const TFirebirdSettings loaded = TFirebirdSettings::Load();
    EXPECT_EQ(loaded.localServer, QStringLiteral("localhost:"));
    EXPECT_EQ(loaded.remote.password, QStringLiteral("zażółć-1"));
    EXPECT_EQ(loaded.local.password, defaults.local.password);
    EXPECT_EQ(loaded.remote.user, QStringLiteral("SYSDBA"));
    EXPECT_EQ(loaded.trustedHosts, (QStringList{QStringLiteral("a.example.com"), QStringLiteral("b.example.com")}));
    // The bad values are named, never shown.
    const QString traced = QString::fromUtf8(testsupport::ReadFile(trace));
    EXPECT_TRUE(traced.contains(QStringLiteral("LocalPassword"))) << traced.toStdString();
    EXPECT_TRUE(traced.contains(QStringLiteral("RemoteUser"))) << traced.toStdString();
    EXPECT_FALSE(traced.contains(QStringLiteral("plain text"))) << traced.toStdString();
}

TEST(FirebirdSettings, ScrambledPasswordsComeBackAndOtherTextsAreRefused)
{
    // The empty password must round-trip as well, and for a non-empty one the scrambled form must
    // differ from the input.
    for (const QString &password : {QString(), QStringLiteral("pondurixa"), QStringLiteral("zażółć gęślą")}) {
        QString back = QStringLiteral("unchanged");
        EXPECT_TRUE(DescramblePassword(ScramblePassword(password), &back));
        EXPECT_EQ(back, password);
        EXPECT_NE(ScramblePassword(password), password.isEmpty() ? QStringLiteral("x") : password);
    }
    // Texts that are not scrambles are refused, and the output string is left untouched.
    for (const QString &text : {QStringLiteral("ABC"), QStringLiteral("zz"), QStringLiteral("ąą")}) {
        QString back = QStringLiteral("unchanged");
        EXPECT_FALSE(DescramblePassword(text, &back)) << text.toStdString();
        EXPECT_EQ(back, QStringLiteral("unchanged"));
    }
}
