#include "tests/tiledb/firebird_test_support.h"

#include "tiledb/dm_fugi.h"

using testsupport::CreateGroutDatabase;
using testsupport::CreateTileDatabase;
using testsupport::FirebirdServer;
using testsupport::TileSchema;

namespace {

// Trusts only 127.0.0.1. The same server reached as "localhost" is therefore a host the settings
// do not name.
TFirebirdSettings RemoteSettings(const QString &password)
{
    TFirebirdSettings settings = TFirebirdSettings::Defaults();
    settings.remote.password = password;
    settings.trustedHosts = {QStringLiteral("127.0.0.1")};
    return settings;
}

} // namespace

// One server serves every remote case, as starting one costs a second or so.
TEST_F(FirebirdTest, RemoteDatabasesOpenThroughTheServerWithTheRemoteAccountOnly)
{
    const QString password = QStringLiteral("remote-9x");
    // Both databases are created under the server's folder before it starts.
    FirebirdServer server(password);
    CreateTileDatabase(server.DatabasePath(QStringLiteral("tiles")), TileSchema::Current,
                       QStringLiteral("INSERT INTO INFO VALUES ('IDBAZY', '42', 0);\n"));
    CreateGroutDatabase(server.DatabasePath(QStringLiteral("grout")),
                        QStringLiteral("INSERT INTO INFO VALUES ('IDBAZY', '7', 0);\n"
                                       "INSERT INTO INFO VALUES ('UZYTKOWNIKA', 'nie', 0);\n"));
    ASSERT_NO_FATAL_FAILURE(server.Start());
    const QString tiles = QStringLiteral("fdb://") + server.ConnectionString(QStringLiteral("tiles"));

    auto engine = Engine(0, RemoteSettings(password));
    ASSERT_TRUE(engine->OpenDB(tiles));
    EXPECT_EQ(engine->GetInfo(QStringLiteral("IDBAZY"), QString()), QStringLiteral("42"));
    engine->CloseDB();

    try {
        // A wrong password has to fail, and its error message must not carry the password text.
        Engine(0, RemoteSettings(QStringLiteral("wrong")))->OpenDB(tiles);
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const EDatabaseError &error) {
        EXPECT_FALSE(error.Message().contains(QStringLiteral("wrong")));
    }

    // A server that is neither the update server nor trusted is not given
    // the account at all.
    TFirebirdSettings untrusted = RemoteSettings(password);
    // With the trusted list empty and the server named as localhost, the engine refuses before
    // connecting.
    untrusted.trustedHosts.clear();
    const QString otherHost = QStringLiteral("fdb://localhost/%1:tiles").arg(server.Port());
    try {
        Engine(0, untrusted)->OpenDB(otherHost);
        ADD_FAILURE() << "an untrusted server got the account";
    } catch (const EDatabaseError &error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("trusted host"))) << error.Message().toStdString();
    }

    TdmFugi grout(QStringLiteral("fdb://") + server.ConnectionString(QStringLiteral("grout")), RemoteSettings(password),
                  [] { return 0; });
    // The grout wrapper opens remotely by itself and reads its INFO.
    ASSERT_TRUE(grout.OpenDB());
    EXPECT_EQ(grout.GetInfo(QStringLiteral("IDBAZY"), QString()), QStringLiteral("7"));
}
