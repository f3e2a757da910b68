/*
 * Tests how the advert manager treats one banner's picture: whether a cached copy is kept, fetched
 * again or dropped, from the list's MD5 line, the server's reply and the picture size limit. It
 * also tests that names or folders pointing outside the cache are refused before any request, and
 * that spaces in the path are percent-encoded on the wire. Each case serves a banner list and a
 * reply through the fixture's test server and starts the manager. It then counts the weighted
 * banners kept and the requests for the picture.
 */
#include "tests/server/md5_hex.h"
#include "tests/support/confined_changes.h"
#include "tests/ui/advert_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace uitest {
namespace {

const std::string kGifPicture = "GIF89a picture";

class BannerPictureTest : public AdvertFixture {
protected:
    // One weighted banner with the picture "p.gif" of "banery".
    size_t StartWith(const std::string &extra)
    {
        // The extra text goes after PicFreq, so a case adds an MD5 line or nothing. The count is
        // read while the manager exists, and deleting the instance afterwards lets the next call
        // start its own.
        ServeList(BannerList({"Id=5\r\nPicName=p.gif\r\nPicDir=banery\r\nPicFreq=3\r\n" + extra}));
        const size_t kept = StartManager()->WeightedBanners().size();
        TAdvertManager::DeleteInstance();
        return kept;
    }
    QString Picture() const { return CachedPicture(QStringLiteral("p.gif")); }
};

// What is cached, what the list says and what the server sends decide
// whether the picture is fetched and whether the banner is shown.
TEST_F(BannerPictureTest, CachedCopyIsCheckedAndReplacedOnlyByAGoodOne)
{
    const std::string good = "MD5=" + testserver::Md5Hex(kGifPicture);
    const std::string wrong = "MD5=" + testserver::Md5Hex("other");
    // kHuge is one byte over kMaxPictureBytes and kLargest is exactly at it. The table expects the
    // first to be refused and the second shown, so the limit is inclusive.
    const std::string kHuge(std::size_t(TAdvertManager::kMaxPictureBytes) + 1, 'x');
    const std::string kLargest(std::size_t(TAdvertManager::kMaxPictureBytes), 'x');
    // A nullopt cached means no file beforehand, and a nullopt served makes the server answer 404.
    // For example, "fresh, MD5 differs" expects three requests, no banner and no file. "cached, no
    // MD5" keeps "old" with no request. "cached damaged, server fails" leaves the damaged copy in
    // place but shows nothing.
    struct Case {
        const char *what;
        std::optional<QByteArray> cached;
        std::string extra;
        std::optional<std::string> served;
        size_t fetches;
        bool shown;
        std::optional<QByteArray> after;  // nullopt: no file
    } cases[] = {
        {"fresh, MD5 matches", std::nullopt, good, kGifPicture, 1, true, QByteArray::fromStdString(kGifPicture)},
        {"fresh, no MD5", std::nullopt, "", kGifPicture, 1, true, QByteArray::fromStdString(kGifPicture)},
        {"fresh, MD5 differs", std::nullopt, wrong, kGifPicture, 3, false, std::nullopt},
        {"fresh, nothing sent", std::nullopt, "", "", 1, false, std::nullopt},
        {"fresh, server fails", std::nullopt, "", std::nullopt, 3, false, std::nullopt},
        {"cached, MD5 matches", QByteArray::fromStdString(kGifPicture), good, std::nullopt, 0, true, QByteArray::fromStdString(kGifPicture)},
        {"cached, no MD5", QByteArray("old"), "", std::nullopt, 0, true, QByteArray("old")},
        {"cached damaged", QByteArray("damaged"), good, kGifPicture, 1, true, QByteArray::fromStdString(kGifPicture)},
        {"cached empty", QByteArray(), "", kGifPicture, 1, true, QByteArray::fromStdString(kGifPicture)},
        {"cached damaged, server fails", QByteArray("damaged"), good, std::nullopt, 3, false, QByteArray("damaged")},
        {"fresh, larger than a banner", std::nullopt, "", kHuge, 3, false, std::nullopt},
        {"fresh, as large as a banner may be", std::nullopt, "", kLargest, 1, true, QByteArray::fromStdString(kLargest)},
        {"cached larger than a banner", QByteArray::fromStdString(kHuge), "", kGifPicture, 1, true,
         QByteArray::fromStdString(kGifPicture)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cases share one cache folder, so both the picture and the banner cache file from the
        // previous case are removed first.
        testsupport::Remove(Picture());
        testsupport::Remove(dm_->GetBannerCachePath());
        if (c.cached)
            WriteFile(Picture(), *c.cached);
        if (c.served)
            ServePicture("p.gif", *c.served);
        else
            server_.Serve("/banery/p.gif", testserver::Reply::Error(404));
        // Cleared so the count below covers only this case's start.
        server_.ClearRequests();
        EXPECT_EQ(StartWith(c.extra), c.shown ? 1u : 0u);
        EXPECT_EQ(RequestsTo("/banery/p.gif"), c.fetches);
        if (c.after)
            EXPECT_EQ(ReadFile(Picture()), *c.after);
        else
            EXPECT_FALSE(QFileInfo::exists(Picture()));
        // No temporary file is left beside it.
        EXPECT_EQ(QDir(dm_->CacheFolder).entryList({QStringLiteral("*p.gif*")}, QDir::Files | QDir::Hidden).size(),
                  c.after ? 1 : 0);
    }
}

TEST_F(BannerPictureTest, HostileNamesAndFoldersAreRefusedWithoutARequest)
{
    // The picture is served, so any refusal comes from the name or folder and not from the server.
    ServePicture("p.gif", kGifPicture);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"../escape.gif", "banery"}, {"/tmp/abs.gif", "banery"}, {"C:\\win.gif", "banery"}, {"", "banery"},
        {"p.gif", "../../etc"}, {"p.gif", "/etc"}, {"p.gif", "C:/x"}, {"p.gif", "banery/..\\..\\x"},
    };
    for (const auto &[name, folder] : cases) {
        SCOPED_TRACE(name + " in " + folder);
        server_.ClearRequests();
        ServeList(BannerList({"Id=5\r\nPicName=" + name + "\r\nPicDir=" + folder + "\r\nPicFreq=3"}));
        EXPECT_TRUE(StartManager()->WeightedBanners().empty());
        TAdvertManager::DeleteInstance();
        testsupport::Remove(dm_->GetBannerCachePath());
        // One request means only the list was fetched and the picture was never requested.
        EXPECT_EQ(server_.RequestCount(), 1u);
    }
    // Neither escaping name left a file where it points.
    EXPECT_FALSE(QFileInfo::exists(env_.FilePath(QStringLiteral("escape.gif"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/abs.gif")));
}

TEST_F(BannerPictureTest, PictureNamesInFoldersAreFetchedEncoded)
{
    ServeList(BannerList({"Id=5\r\nPicName=sub/a b.gif\r\nPicDir=banery/2024 spring\r\nPicFreq=3"}));
    // The name's own folder is kept below the cache folder; on the server
    // only the list's folder counts.
    server_.Serve("/banery/2024 spring/sub/a b.gif", testserver::Reply::Binary(kGifPicture));
    EXPECT_EQ(StartManager()->WeightedBanners().size(), 1u);
    EXPECT_EQ(ReadFile(CachedPicture(QStringLiteral("sub/a b.gif"))), QByteArray::fromStdString(kGifPicture));
    // The lookup uses the decoded path, while target holds what was sent. The spaces become %20,
    // and the slash inside the name stays a separator.
    const auto requests = server_.RequestsTo("/banery/2024 spring/sub/a b.gif");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/banery/2024%20spring/sub/a%20b.gif");
}

} // namespace
} // namespace uitest
