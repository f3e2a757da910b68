/*
 * Sets up the global state the download manager reads, around the server fixture. SetUp saves
 * Setup and UrlSaveLog, points UrlSaveLog at the test server, makes RuvDM the fixture's module and
 * creates the bases registry key before taking the manager singleton. TearDown undoes this in
 * reverse order.
 */
#include "tests/install/download_manager_fixture.h"

#include "environment/my_setup.h"
#include "environment/url_table.h"
#include "platform/registry.h"

namespace installtest {

void DownloadManagerFixture::SetUp()
{
    ServerOfferFixture::SetUp();
    oldSetup_ = ::Setup;
    oldSaveLog_ = UrlSaveLog;
    UrlSaveLog = Url("saveLog.php");
    RuvDM = dm_.get();
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + kBasesInstallKey, true));
    manager_ = TDownloadManager::GetInstance();
}

void DownloadManagerFixture::TearDown()
{
    // The manager is freed while RuvDM is still set, because freeing it can send the slot's "sub"
    // request through the module.
    TDownloadManager::FreeInstance();
    RuvDM = nullptr;
    UrlSaveLog = oldSaveLog_;
    ::Setup = oldSetup_;
    ServerOfferFixture::TearDown();
}

void DownloadManagerFixture::ServeSettings(const std::string &reply)
{
    server_.Serve("/update7-general.php", testserver::Reply::Text(reply));
}

} // namespace installtest
