#pragma once

#include "platform/file_version.h"
#include "ui/banner.h"
#include "ui/random_source.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class IBannerView;
class TAplikacja;
class TMyIniFile;

// The banner strip of the main window: the banner list of the update server
// (or its cached copy), each banner's picture in the cache folder, the choice
// of the banners of the next page and the page itself. Also downloads the
// licence-agreement text. Main thread only; the connection module (RuvDM)
// must exist while it works.
class TAdvertManager {
public:
    // A banner is 816 x 100 pixels: even uncompressed, with an alpha
    // channel, it stays well below this; a larger picture is refused.
    static constexpr qint64 kMaxPictureBytes = 1024 * 1024;

    // Created on first use.
    static TAdvertManager *GetInstance();
    static void DeleteInstance();

    // Test seam: the draws of the banner choice.
    void SetRandom(RandomSource random) { random_ = std::move(random); }

    // Takes the view and the rotation timer (neither owned), stops the timer
    // and makes ShowNextPage its handler; then loads the list and the pictures.
    void Start(IBannerView *view, QTimer *timer);
    // The view once the strip has one: the main window makes its browser
    // only when the strip is first shown, which may be after Start.
    void SetView(IBannerView *view) { view_ = view; }
    // The view's page has loaded: the rotation goes on from there. The first
    // page the view reports is the blank one the main window asked for.
    void DocumentComplete();
    void ShowBlankPage();
    bool IsPageShown() const { return pageShown_; }
    // The timer's handler: the next page, or the end of the rotation when
    // no banner is left to show.
    void ShowNextPage();

    // The page text for `chosen`, pictures as file URLs of the cache folder.
    QString BuildPage(const std::vector<const TBanner *> &chosen) const;
    // The banners of the next page, in the order they were placed; empty ends
    // the rotation.
    std::vector<const TBanner *> ChooseBanners();

    // Fetches the agreement text for the current language and product into
    // `path`. An empty or failed download leaves the file as it was. True when
    // a new text was stored.
    bool DownloadAgreementText(const QString &path);
    static QString AgreementTextUrl(int language, const TAplikacja *product);

    const std::vector<std::unique_ptr<TBanner>> &AlwaysBanners() const { return always_; }
    const std::vector<std::unique_ptr<TBanner>> &WeightedBanners() const { return weighted_; }
    int32_t State() const { return state_; }

    static constexpr int kStripWidth = 816;
    // A page takes no more banners once this much of it is filled.
    static constexpr int kPageFullWidth = 652;
    static constexpr int kDefaultInterval = 4000;
    // A list asking for more banners than this is cut here.
    static constexpr int kMaxBanners = 1000;

private:
    TAdvertManager();
    ~TAdvertManager();
    TAdvertManager(const TAdvertManager &) = delete;
    TAdvertManager &operator=(const TAdvertManager &) = delete;

    void LoadBannerList();
    bool DownloadBannerList(QByteArray &reply);
    void ReadBanners();
    bool EnsurePicture(const TBanner &banner);
    QString PicturePath(const TBanner &banner) const;
    bool IsPictureUsable(const QString &path, const TBanner &banner) const;
    bool Terminating() const;

    // The weighted choice (advert_choice.cpp).
    int DrawWeighted();
    int DrawUnmarked(int &draws);
    bool AnyUnmarkedFits() const;
    void StartNewCycle(const std::vector<const TBanner *> &chosen);
    std::vector<const TBanner *> ChooseAlwaysBanner();
    std::vector<const TBanner *> ChooseWeightedBanners();

    static TAdvertManager *instance_;

    int32_t state_ = 0;
    IBannerView *view_ = nullptr;
    // The main window owns the timer and may be gone before this manager.
    QPointer<QTimer> timer_;
    QMetaObject::Connection timerConnection_;
    std::unique_ptr<TMyIniFile> list_;
    std::vector<std::unique_ptr<TBanner>> weighted_;
    std::vector<std::unique_ptr<TBanner>> always_;
    int32_t alwaysPosition_ = 0;
    int32_t shownCount_ = 0;
    int32_t pageWidth_ = 0;
    TFileVersion programVersion_;
    bool pageShown_ = false;
    RandomSource random_;
};
