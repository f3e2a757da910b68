#pragma once

#include "connection/remote_base.h"
#include "products/interiors_product.h"
#include "tests/install/download_manager_fixture.h"
#include "tests/install/recording_bar.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace installtest {

// A product in the updater's folder whose download fetches each of its files
// in ranges, as the product classes do.
class RangedProduct : public TZorvFerrin {
public:
    using TZorvFerrin::TZorvFerrin;
    bool DownloadUpdates(int) override;
};

// The download manager of a program whose folder holds the current product,
// with the download scripts of the test server and short retry pauses. The
// test process must have its application object before SetUp.
class InstallJobFixture : public DownloadManagerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A database package with its ini on the server and in the remote list.
    TRemoteBase &OfferBase(const QString &name, std::size_t size, int32_t choice = 0);
    // The same with the package's bytes and its ini's text given.
    TRemoteBase &OfferBase(const QString &name, const std::string &package, int32_t choice,
                           const std::string &ini = "[info]\r\nDATA=2025-01-01\r\n");
    // A program file of the current product, its gzip copy on the server.
    TRemoteFile &OfferFile(const QString &name, std::size_t size);
    // From now on the download host takes range requests but answers them
    // only once ReleaseRanges is called (at the latest when the test ends).
    void HoldRanges();
    void ReleaseRanges() { rangesReleased_ = true; }
    // Runs the event loop until `done` says true; false after `timeout`.
    static bool PumpUntil(const std::function<bool()> &done,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool RunToEnd() { return PumpUntil([this] { return manager_->IsInstallThreadFinished(); }); }

    // Paths of the requests in arrival order, queries of the settings script
    // and of the log script shown after "?".
    std::vector<std::string> RequestOrder() const;
    QString CachedBase(const QString &name) const;
    QString CachedFile(const QString &name) const;

    std::shared_ptr<RangedProduct> product_;
    std::atomic<int> resumed_ {0};

private:
    std::atomic<bool> rangesReleased_ {true};
    QString savedHost_;
    QString savedServer_;
    TRangeRetryPolicy savedPolicy_;
};

} // namespace installtest
