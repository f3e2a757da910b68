/*
 * Tests how the banner manager picks and shows banners. Banners of weight 100 come first, one per
 * page. Weighted banners then fill pages by draws from a fed sequence, limited by the strip width.
 * The rotation runs on the timer with each page's PicTime. StartWith serves one list of numbered
 * banners with their own pictures, installs the draws and starts the manager, and Ids reads back
 * the chosen banners' ids.
 */
#include "environment/url_table.h"
#include "tests/support/confined_changes.h"
#include "tests/ui/advert_fixture.h"

#include <gtest/gtest.h>

namespace uitest {
namespace {

// Banners described by width and weight (100: always shown), each with a
// picture of its own, all in one list.
struct OfferedBanner {
    int width;
    int freq;
    // Extra key=value lines appended to the banner's section; BannerList ends the section.
    std::string more = {};
};

class BannerChoiceTest : public AdvertFixture {
protected:
    TAdvertManager *StartWith(const std::vector<OfferedBanner> &banners, std::vector<int> draws = {})
    {
        std::vector<std::string> sections;
        for (size_t i = 0; i < banners.size(); ++i) {
            // Pictures are named b0.png upward, and Id equals the index, so ids in the checks are
            // positions in the list.
            const std::string name = "b" + std::to_string(i) + ".png";
            ServePicture(name, "picture " + name);
            sections.push_back("Id=" + std::to_string(i) + "\r\nPicName=" + name + "\r\nPicDir=banery\r\nwidth=" +
                               std::to_string(banners[i].width) + "\r\nPicFreq=" + std::to_string(banners[i].freq) +
                               "\r\n" + banners[i].more);
        }
        ServeList(BannerList(sections));
        TAdvertManager *manager = TAdvertManager::GetInstance();
        // The draws are installed before Start, so every choice uses them.
        manager->SetRandom(Sequence(std::move(draws)));
        manager->Start(&view_, &timer_);
        return manager;
    }

    static std::vector<int> Ids(const std::vector<const TBanner *> &chosen)
    {
        std::vector<int> ids;
        for (const TBanner *banner : chosen)
            ids.push_back(banner->Id);
        return ids;
    }
};

TEST_F(BannerChoiceTest, AlwaysBannersComeFirstOneByOneThenWeightedPages)
{
    TAdvertManager *m = StartWith({{300, 100}, {200, 1}, {300, 100}, {200, 1}, {200, 1}}, {0, 1, 2, 0, 1, 2});
    // Banners 0 and 2 have weight 100 and are shown alone, in list order. The weighted 1, 3 and 4
    // (200 each) then share one page.
    EXPECT_EQ(Ids(m->ChooseBanners()), (std::vector<int> {0}));
    EXPECT_EQ(Ids(m->ChooseBanners()), (std::vector<int> {2}));
    EXPECT_EQ(Ids(m->ChooseBanners()), (std::vector<int> {1, 3, 4}));
    // Every weighted banner has been shown: a new cycle begins.
    EXPECT_EQ(Ids(m->ChooseBanners()), (std::vector<int> {1, 3, 4}));
}

TEST_F(BannerChoiceTest, DrawsFollowTheRunningSumsOfTheWeights)
{
    // Weights 1, 3, 6: a draw r picks by (r mod 10) + 1 against 1, 4, 10.
    TAdvertManager *m = StartWith({{100, 1}, {100, 3}, {100, 6}}, {9, 3, 3, 0});
    // Draw 9 gives 10, beyond 4, so banner 2. Draw 3 gives 4, so banner 1. The repeated 3 lands on
    // banner 1 again and adds nothing. Draw 0 gives 1, so banner 0.
    EXPECT_EQ(Ids(m->ChooseBanners()), (std::vector<int> {2, 1, 0}));
}

TEST_F(BannerChoiceTest, APageClosesOnceItIsFilledBeyondTheLimit)
{
    TAdvertManager *m = StartWith({{400, 1}, {300, 1}, {100, 1}}, {0, 1, 2, 0, 1});
    // The page closes after 400 + 300 = 700, even though another 100 would stay within the 816
    // that fits alone.
    EXPECT_EQ(Ids(m->ChooseBanners()), (std::vector<int> {0, 1}));
    // The third waits for the next page, which starts a new cycle with it.
    EXPECT_EQ(Ids(m->ChooseBanners()), (std::vector<int> {2, 0, 1}));
}

TEST_F(BannerChoiceTest, WidthsDecideWhatFitsTheStrip)
{
    struct Case {
        const char *what;
        std::vector<OfferedBanner> banners;
        std::vector<int> draws;
        std::vector<std::vector<int>> pages;
    } cases[] = {
        {"816 fills a page alone", {{816, 1}, {100, 1}}, {0, 1, 0}, {{0}, {1}, {0}}},
        {"817 never fits", {{817, 1}, {100, 1}}, {1, 1}, {{1}, {1}}},
        {"817 alone ends the rotation", {{817, 1}}, {}, {{}}},
        // 300 does not fit beside 600, and nothing else is left to try, so
        // each page closes with what it has.
        {"nothing left fits", {{600, 1}, {300, 1}}, {0, 1}, {{0}, {1}}},
        // A generator stuck on a banner that does not fit still ends the page.
        {"stuck generator", {{600, 1}, {300, 1}, {50, 1}}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {{0}}},
    };
    // Each case starts on a fresh manager and a fresh list fetch; see the cleanup at the end of
    // the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TAdvertManager *m = StartWith(c.banners, c.draws);
        for (const std::vector<int> &page : c.pages)
            EXPECT_EQ(Ids(m->ChooseBanners()), page);
        // Removing the singleton and the cached list makes the next case fetch its own list.
        TAdvertManager::DeleteInstance();
        testsupport::Remove(dm_->GetBannerCachePath());
    }
}

TEST_F(BannerChoiceTest, WithoutWeightedBannersOnlyTheAlwaysBannersShow)
{
    TAdvertManager *m = StartWith({{300, 100}, {300, 0}, {300, 0}});
    EXPECT_EQ(Ids(m->ChooseBanners()), (std::vector<int> {0}));
    // Banners of weight 0 are never drawn, so after the one always banner the choice is empty.
    EXPECT_TRUE(m->ChooseBanners().empty());
}

TEST_F(BannerChoiceTest, RotationRunsOnTheTimerWithThePagesTime)
{
    TAdvertManager *m = StartWith({{300, 100, "PicTime=7"}, {300, 1, "PicTime=0"}, {200, 1, "PicTime=2"},
                                   {100, 1}},
                                  {0, 1, 2});
    // The timer stays stopped until the view reports pages complete.
    EXPECT_FALSE(timer_.isActive());
    // The main window's first page is the empty one; then the blank page.
    m->DocumentComplete();
    ASSERT_EQ(view_.pages.size(), 1u);
    EXPECT_TRUE(view_.pages[0].contains(QStringLiteral("<body scroll=\"no\"></body>")));
    EXPECT_TRUE(m->IsPageShown());
    // Only the blank page's completion starts the timer.
    m->DocumentComplete();
    EXPECT_TRUE(timer_.isActive());

    // Emitting timeout by hand stands in for the timer running out.
    QMetaObject::invokeMethod(&timer_, "timeout");
    EXPECT_FALSE(timer_.isActive());
    EXPECT_EQ(m->State(), 1);
    // The interval is PicTime in seconds times 1000: 7 gives 7000.
    EXPECT_EQ(timer_.interval(), 7000);
    ASSERT_EQ(view_.pages.size(), 2u);
    // The page base is the cache folder with a trailing slash, so relative picture names resolve
    // to cached files.
    EXPECT_EQ(view_.bases[1], QUrl::fromLocalFile(dm_->CacheFolder + QLatin1Char('/')));
    // The timer restarts only once the shown page reports complete.
    m->DocumentComplete();
    EXPECT_TRUE(timer_.isActive());

    // Weighted page 1, 2, 3: the longest time counts; missing means 4.
    QMetaObject::invokeMethod(&timer_, "timeout");
    // Banners 1, 2 and 3 have times 0, 2 and 4 (missing), so the longest, 4, gives 4000.
    EXPECT_EQ(timer_.interval(), 4000);
    ASSERT_EQ(view_.pages.size(), 3u);
    EXPECT_TRUE(view_.pages[2].contains(QStringLiteral("bannIndex=1\"")));
    EXPECT_TRUE(view_.pages[2].contains(QStringLiteral("bannIndex=3\"")));
}

TEST_F(BannerChoiceTest, ShortestPageStaysOneSecond)
{
    TAdvertManager *m = StartWith({{300, 1, "PicTime=0"}});
    m->ShowNextPage();
    // PicTime 0 still gives a 1000 ms interval.
    EXPECT_EQ(timer_.interval(), 1000);
}

TEST_F(BannerChoiceTest, EmptyChoiceEndsTheRotation)
{
    TAdvertManager *m = StartWith({{300, 100}});
    m->ShowNextPage();
    ASSERT_EQ(view_.pages.size(), 1u);
    m->ShowNextPage();
    // The second choice is empty, so no page is loaded and the timer stays stopped.
    EXPECT_EQ(view_.pages.size(), 1u);
    EXPECT_FALSE(timer_.isActive());
}

TEST_F(BannerChoiceTest, PageEscapesEveryValueItTakesFromTheList)
{
    TAdvertManager *m = StartWith({{300, 1, "PicUrl=\"><script>alert(1)</script>\r\nheight=90"}});
    // The parsed banner is copied and its PicName replaced, to check how the name is encoded as
    // well.
    TBanner banner = *m->WeightedBanners()[0];
    banner.PicName = QStringLiteral("a\"b <c>.png");
    const QString page = m->BuildPage({&banner});
    EXPECT_FALSE(page.contains(QStringLiteral("<script>alert")));
    // PicUrl goes into the alt attribute with quotes and angle brackets turned into entities.
    EXPECT_TRUE(page.contains(QStringLiteral("alt=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\"")));
    // The picture name is percent-encoded in the src.
    EXPECT_TRUE(page.contains(QStringLiteral("a%22b%20%3Cc%3E.png\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("\" height=\"90\" width=\"300\" /></a>")));
    // The click link is UrlBannerSave with bannIndex set to the banner's Id.
    EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"") + UrlBannerSave + QStringLiteral("?bannIndex=0\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("href=\"") + UrlBannersStyle + QStringLiteral("\"/>")));
}

} // namespace
} // namespace uitest
