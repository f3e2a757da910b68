/*
 * Prepares the server-offer tests: SetUp swaps the three global update URLs for test-server
 * addresses and runs each test from its own work folder, and TearDown undoes both in reverse
 * order. Restart rebuilds the module with the current hooks, and XorKey recovers a one-byte
 * scramble key.
 */
#include "tests/connection/server_offer_fixture.h"

#include "environment/url_table.h"

#include <QDir>

namespace conntest {

void ServerOfferFixture::SetUp()
{
    RuvDMFixture::SetUp();
    oldUrls_[0] = UrlIndex;
    oldUrls_[1] = UrlBases;
    oldUrls_[2] = UrlGeneral;
    UrlIndex = Url("index-test.php");
    UrlBases = Url("update6-bazy.php");
    UrlGeneral = Url("update7-general.php");
    work_ = env_.FilePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work_));
    oldCurrent_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work_));
}

void ServerOfferFixture::TearDown()
{
    QDir::setCurrent(oldCurrent_);
    UrlIndex = oldUrls_[0];
    UrlBases = oldUrls_[1];
    UrlGeneral = oldUrls_[2];
    RuvDMFixture::TearDown();
}

void ServerOfferFixture::Restart()
{
    TRuvDMSetup setup = FixtureSetup();
    setup.hooks = dm_->Hooks();
    Recreate(setup);
}

std::optional<char> XorKey(const QByteArray &plain, const QByteArray &stored)
{
    if (plain.isEmpty() || plain.size() != stored.size())
        return std::nullopt;
    const char key = char(plain[0] ^ stored[0]);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (char(plain[i] ^ stored[i]) != key)
            return std::nullopt;
    }
    // A zero key would mean the stored bytes equal the plain ones, which counts as no scrambling.
    return key != 0 ? std::optional(key) : std::nullopt;
}

} // namespace conntest
