#pragma once

#include "connection/ruv_dm.h"
#include "environment/general_mod.h"
#include "tests/server/test_server.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace conntest {

class FixedOnline : public OnlineWatch {
public:
    bool online = true;
    bool IsOnline() override { return online; }
};

class MemorySecrets : public ProxySecretStore {
public:
    bool available = true;  // false: a machine without a keyring
    std::map<QString, QString> stored;
    bool Store(const QString &user, const QString &password) override
    {
        if (available)
            stored[user] = password;
        return available;
    }
    std::optional<QString> Load(const QString &user) override
    {
        const auto found = stored.find(user);
        return found == stored.end() ? std::nullopt : std::optional(found->second);
    }
    void Remove(const QString &user) override { stored.erase(user); }
};

// A connection module of a program in <temp>/program, in English, with a
// test server, a recorded download-error dialog and a settable online state.
class RuvDMFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString Url(const char *path) const { return QString::fromStdString(server_.Url(path)); }
    // What SetUp builds the module from.
    TRuvDMSetup FixtureSetup();
    // Ends the module and creates a new one from `setup`.
    void Recreate(const TRuvDMSetup &setup);
    // GetFile into a buffer; the body lands in body_.
    bool Fetch(const QString &url, bool silent = false);

    testsupport::TestEnvironment env_;
    testserver::TestServer server_;
    std::shared_ptr<FixedOnline> online_ = std::make_shared<FixedOnline>();
    std::shared_ptr<MemorySecrets> secrets_ = std::make_shared<MemorySecrets>();
    std::unique_ptr<TGeneralMod> general_;
    std::unique_ptr<TRuvDM> dm_;
    QStringList dialogTexts_;
    std::vector<int> dialogAnswers_;  // answered in order; Cancel when used up
    QByteArray body_;
};

} // namespace conntest
