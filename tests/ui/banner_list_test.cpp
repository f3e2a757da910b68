/*
 * Tests how the banner manager gets its list. A fresh reply is split into always and weighted
 * banners, stored scrambled in the banner cache, and the BannersId from the server settings is
 * saved. A later start reads the cache instead of the server. A failed or empty reply is neither
 * cached nor allowed to change the identifier. Section values are checked, dropped or clamped.
 * BannerListTest serves one always banner (PicFreq 100), one weighted banner and settings with
 * BannersId=7.
 */
#include "connection/reply_cache.h"
#include "environment/translation.h"
#include "tests/server/md5_hex.h"
#include "tests/ui/advert_fixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace uitest {
namespace {

const std::string kPicture = "\x89PNG picture bytes";

class BannerListTest : public AdvertFixture {
protected:
    void SetUp() override
    {
        AdvertFixture::SetUp();
        list_ = BannerList({"Id=11\r\nPicName=a.png\r\nPicDir=banery\r\nPicFreq=100",
                            "Id=12\r\nPicName=b.png\r\nPicDir=banery\r\nPicFreq=5"});
        ServeList(list_);
        ServePicture("a.png", kPicture);
        ServePicture("b.png", kPicture);
        ServeSettings("[value5]\r\nBannersId=7\r\n");
        // The settings are read before the manager starts, so a fetched list can store BannersId
        // 7.
        manager_->ReadServerSettings();
    }

    std::string list_;
};

TEST_F(BannerListTest, FreshListIsReadCachedScrambledAndItsIdentifierKept)
{
    TAdvertManager *manager = StartManager();
    const auto requests = server_.RequestsTo("/baneryNew-test.php");
    ASSERT_EQ(requests.size(), 1u);
    // The request carries the language number after "lang=lang".
    EXPECT_EQ(requests[0].query, "lang=lang" + std::to_string(TLUM->Language()));
    ASSERT_EQ(manager->AlwaysBanners().size(), 1u);
    EXPECT_EQ(manager->AlwaysBanners()[0]->Id, 11);
    ASSERT_EQ(manager->WeightedBanners().size(), 1u);
    EXPECT_EQ(manager->WeightedBanners()[0]->Id, 12);
    EXPECT_EQ(manager_->LoadBannersId(), 7);

    QByteArray stored = ReadFile(dm_->GetBannerCachePath());
    // Scrambling the stored bytes gives the list back, and the cache test below scrambles plain
    // text to write the cache, so the same call works both ways.
    ReplyCache::Scramble(stored);
    EXPECT_EQ(stored, QByteArray::fromStdString(list_));

    // The next run takes the cached copy.
    TAdvertManager::DeleteInstance();
    EXPECT_EQ(StartManager()->WeightedBanners().size(), 1u);
    // Still one request: the second manager read the cache.
    EXPECT_EQ(RequestsTo("/baneryNew-test.php"), 1u);
}

TEST_F(BannerListTest, NoDecodeKeepsAPlainCopy)
{
    // With noDecode on, the list is kept unscrambled under the cache path plus "_de", and the
    // scrambled file is not written.
    dm_->Hooks().noDecode = [] { return true; };
    StartManager();
    EXPECT_EQ(ReadFile(dm_->GetBannerCachePath() + QStringLiteral("_de")), QByteArray::fromStdString(list_));
    EXPECT_FALSE(QFileInfo::exists(dm_->GetBannerCachePath()));
}

TEST_F(BannerListTest, FailedOrEmptyReplyIsNotCachedAndAskedForAgain)
{
    for (const testserver::Reply &reply : {testserver::Reply::Error(500), testserver::Reply::Text("")}) {
        // Set to 3 before each failure to show that only a usable list changes the identifier.
        manager_->WriteBannersId(3);
        server_.Serve("/baneryNew-test.php", reply);
        TAdvertManager *manager = StartManager();
        EXPECT_TRUE(manager->WeightedBanners().empty());
        EXPECT_FALSE(QFileInfo::exists(dm_->GetBannerCachePath()));
        EXPECT_EQ(manager_->LoadBannersId(), 3);
        TAdvertManager::DeleteInstance();
    }
    ServeList(list_);
    EXPECT_EQ(StartManager()->WeightedBanners().size(), 1u);
    EXPECT_EQ(manager_->LoadBannersId(), 7);
}

TEST_F(BannerListTest, ACachedListServesWithoutTheServer)
{
    QByteArray cached = QByteArray::fromStdString(BannerList({"Id=30\r\nPicName=c.png\r\nPicDir=banery\r\nPicFreq=2"}));
    ReplyCache::Scramble(cached);
    WriteFile(dm_->GetBannerCachePath(), cached);
    WriteFile(CachedPicture(QStringLiteral("c.png")), "cached picture");
    TAdvertManager *manager = StartManager();
    ASSERT_EQ(manager->WeightedBanners().size(), 1u);
    EXPECT_EQ(manager->WeightedBanners()[0]->Id, 30);
    // Every request went to the settings script: neither the list nor the already cached c.png was
    // fetched.
    EXPECT_EQ(server_.RequestCount(), RequestsTo("/update7-general.php"));
}

// Banners are kept for programs up to their version; a banner without
// weight or with a version the program has passed is dropped, missing
// sections are skipped.
TEST_F(BannerListTest, VersionWeightAndMissingSectionsDecideWhatIsKept)
{
    ServeList("[info]\r\nBannersCount=6\r\n"
              "[File0]\r\nId=1\r\nPicName=b.png\r\nPicDir=banery\r\nPicFreq=1\r\nversion=7.0.0.0\r\n"
              "[File1]\r\nId=2\r\nPicName=b.png\r\nPicDir=banery\r\nPicFreq=1\r\nversion=7.0.0.1\r\n"
              "[File2]\r\nId=3\r\nPicName=b.png\r\nPicDir=banery\r\nPicFreq=1\r\nversion=8,1\r\n"
              "[File3]\r\nId=4\r\nPicName=b.png\r\nPicDir=banery\r\nPicFreq=0\r\n"
              "[File5]\r\nId=6\r\nPicName=b.png\r\nPicDir=banery\r\nPicTime=-3\r\nPicFreq=x\r\n");
    TAdvertManager *manager = StartManager();
    std::vector<int> ids;
    for (const auto &banner : manager->WeightedBanners())
        ids.push_back(banner->Id);
    EXPECT_EQ(ids, (std::vector<int> {2, 3}));
    EXPECT_TRUE(manager->AlwaysBanners().empty());
}

TEST(BannerSection, NumbersOutOfRangeAreClamped)
{
    TMyIniFile list;
    // Too large a PicTime is cut to kMaxPicTime; negative or unreadable numbers become 0. File1
    // shows the defaults: PicTime 4, PicFreq 0 and an empty version.
    list.LoadFromBytes("[File0]\r\nPicTime=100000\r\nwidth=-5\r\nheight=x\r\nPicFreq=-2\r\n[File1]\r\nId=4\r\n");
    const TBanner big = TBanner::FromSection(list, QStringLiteral("File0"));
    EXPECT_EQ(big.PicTime, TBanner::kMaxPicTime);
    EXPECT_EQ(big.width, 0);
    EXPECT_EQ(big.height, 0);
    EXPECT_EQ(big.PicFreq, 0);
    const TBanner defaults = TBanner::FromSection(list, QStringLiteral("File1"));
    EXPECT_EQ(defaults.PicTime, 4);
    EXPECT_EQ(defaults.PicFreq, 0);
    EXPECT_EQ(defaults.version, TFileVersion());
}

} // namespace
} // namespace uitest
