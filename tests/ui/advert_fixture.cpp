/*
 * Shared setup for the banner manager tests. SetUp points the update server variable and the three
 * banner address globals at the test server of DownloadManagerFixture, and TearDown destroys the
 * manager singleton and restores those values. The helpers serve a banner list and pictures, then
 * start the manager on the recording view and the test's own timer.
 */
#include "tests/ui/advert_fixture.h"

#include "environment/url_table.h"
#include "tests/support/test_application.h"

#include <memory>

namespace uitest {

RandomSource Sequence(std::vector<int> numbers)
{
    // The queue is shared, so every copy of the returned function draws from the same sequence.
    // After the last number it returns 0.
    auto queue = std::make_shared<std::deque<int>>(numbers.begin(), numbers.end());
    return [queue] {
        if (queue->empty())
            return 0;
        const int next = queue->front();
        queue->pop_front();
        return next;
    };
}

void AdvertFixture::SetUp()
{
    // A test that shows windows has made its own application first.
    testsupport::EnsureApplication<QCoreApplication>();
    DownloadManagerFixture::SetUp();
    updateServer_ = std::make_unique<testsupport::ScopedEnv>("QUILLON_UPDATE_SERVER", QByteArray::fromStdString(server_.BaseUrl()));
    // The previous addresses are saved so that TearDown can restore them for later tests.
    oldUrls_[0] = UrlBanners;
    oldUrls_[1] = UrlBannersStyle;
    oldUrls_[2] = UrlBannerSave;
    UrlBanners = Url("baneryNew-test.php");
    UrlBannersStyle = Url("banery-test/BannersStyle.css");
    UrlBannerSave = Url("update7-save.php");
}

void AdvertFixture::TearDown()
{
    // The singleton is deleted first, so the next test's GetInstance builds a fresh manager.
    TAdvertManager::DeleteInstance();
    UrlBanners = oldUrls_[0];
    UrlBannersStyle = oldUrls_[1];
    UrlBannerSave = oldUrls_[2];
    updateServer_.reset();
    DownloadManagerFixture::TearDown();
}

std::string AdvertFixture::BannerList(const std::vector<std::string> &sections)
{
    // Sections are named File0 upward, and BannersCount matches their number.
    std::string reply = "[info]\r\nBannersCount=" + std::to_string(sections.size()) + "\r\n";
    for (size_t i = 0; i < sections.size(); ++i)
        reply += "[File" + std::to_string(i) + "]\r\n" + sections[i] + "\r\n";
    return reply;
}

void AdvertFixture::ServeList(const std::string &reply)
{
    // The path matches UrlBanners as SetUp sets it.
    server_.Serve("/baneryNew-test.php", testserver::Reply::Text(reply));
}

void AdvertFixture::ServePicture(const std::string &name, const std::string &bytes)
{
    server_.Serve("/banery/" + name, testserver::Reply::Binary(bytes));
}

TAdvertManager *AdvertFixture::StartManager()
{
    TAdvertManager *manager = TAdvertManager::GetInstance();
    manager->Start(&view_, &timer_);
    return manager;
}

} // namespace uitest
