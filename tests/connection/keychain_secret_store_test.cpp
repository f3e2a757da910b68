#include "connection/keychain_secret_store.h"
#include "tests/support/test_environment.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

// The test machines have no desktop keyring: the store must say so quickly
// and never fall back to keeping the password in a file.
TEST(KeychainSecretStore, WithoutAKeyringStoringFailsAndNothingIsWritten)
{
    testsupport::TestEnvironment env;
    testsupport::ScopedEnv home("HOME", env.Path().toLocal8Bit());
    testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    KeychainSecretStore store(3000);
    EXPECT_FALSE(store.Store(QStringLiteral("anna"), QStringLiteral("s3cret")));
    EXPECT_FALSE(store.Load(QStringLiteral("anna")).has_value());
    QStringList files;
    for (const QFileInfo &info : QDir(env.Path()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        files.append(info.fileName());
    EXPECT_TRUE(files.isEmpty()) << files.join(u',').toStdString();
}
