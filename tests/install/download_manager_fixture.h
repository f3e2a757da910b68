#pragma once

#include "install/download_manager.h"
#include "environment/my_setup.h"
#include "tests/connection/server_offer_fixture.h"

namespace installtest {

// A download manager over a connection module that talks to the test
// server; the bookkeeping key exists, as after an earlier databases run.
class DownloadManagerFixture : public conntest::ServerOfferFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // The settings reply the server sends from now on.
    void ServeSettings(const std::string &reply);

    TDownloadManager *manager_ = nullptr;

private:
    TMySetup oldSetup_;
    QString oldSaveLog_;
};

} // namespace installtest
