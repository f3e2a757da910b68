#pragma once

#include "tests/install/download_manager_fixture.h"
#include "ui/advert_manager.h"
#include "ui/banner_view.h"

#include <QCoreApplication>
#include <QTimer>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

// Keeps every page it is given.
class RecordingView : public IBannerView {
public:
    void LoadPage(const QString &html, const QUrl &base) override
    {
        pages.push_back(html);
        bases.push_back(base);
    }
    std::vector<QString> pages;
    std::vector<QUrl> bases;
};

// Draws the given numbers in turn, then zeros.
RandomSource Sequence(std::vector<int> numbers);

// A banner manager over the test server: the banner list script, the
// pictures below the update server's base and a view that records pages.
class AdvertFixture : public installtest::DownloadManagerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A list reply of the given banner sections ("File0" ...), each a text of
    // key=value lines.
    static std::string BannerList(const std::vector<std::string> &sections);
    void ServeList(const std::string &reply);
    // The picture "banery/<name>" on the server.
    void ServePicture(const std::string &name, const std::string &bytes);
    QString CachedPicture(const QString &name) const { return dm_->CacheFolder + QLatin1Char('/') + name; }
    TAdvertManager *StartManager();

    RecordingView view_;
    QTimer timer_;

private:
    std::unique_ptr<testsupport::ScopedEnv> updateServer_;
    QString oldUrls_[3];
};

} // namespace uitest
