// TAdvertManager, the banner manager (GetInstance / DeleteInstance): the banner list from
// baneryNew-test.php or the reply cache (kept only after a whole reply with an info section,
// then BannersId recorded), the pictures in the cache folder (names and server folders that would
// leave it are refused; a copy that is empty, larger than kMaxPictureBytes (a banner is 816 x 100
// pixels) or fails the list's MD5 is fetched again through a temporary file, its folders made and
// the file written from the cache folder with no link followed, and a reply beyond that bound
// fails), the rotation on the main window's timer.
#include "ui/advert_manager.h"

#include "connection/my_ini_file.h"
#include "connection/remote_file_paths.h"
#include "connection/ruv_dm.h"
#include "connection/server_reply.h"
#include "connection/verified_download.h"
#include "environment/translation.h"
#include "environment/url_table.h"
#include "install/download_manager.h"
#include "platform/confined_folder.h"
#include "platform/safe_path.h"
#include "ui/banner_view.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>

TAdvertManager *TAdvertManager::instance_ = nullptr;

TAdvertManager *TAdvertManager::GetInstance()
{
    if (!instance_)
        instance_ = new TAdvertManager();
    return instance_;
}

void TAdvertManager::DeleteInstance()
{
    delete instance_;
    instance_ = nullptr;
}

TAdvertManager::TAdvertManager()
    : list_(std::make_unique<TMyIniFile>())
    , programVersion_(GetOwnFileVersion())
    , random_(TimeSeededRandom())
{
}

TAdvertManager::~TAdvertManager()
{
    QObject::disconnect(timerConnection_);
}

bool TAdvertManager::Terminating() const
{
    const auto &terminating = RuvDM->Hooks().terminating;
    return terminating && terminating();
}

void TAdvertManager::Start(IBannerView *view, QTimer *timer)
{
    view_ = view;
    QObject::disconnect(timerConnection_);
    timer_ = timer;
    if (timer_) {
        timer_->stop();
        timerConnection_ = QObject::connect(timer_, &QTimer::timeout, [this] { ShowNextPage(); });
    }
    LoadBannerList();
    ReadBanners();
}

// The cached list serves as long as the server's banner identifier stays
// the same (the download manager deletes it otherwise). Only a list that
// came whole from the server is kept, so a failed fetch is asked again next
// time instead of leaving no banners until the identifier changes.
void TAdvertManager::LoadBannerList()
{
    const QString cache = RuvDM->GetBannerCachePath();
    QByteArray reply = LoadCachedReply(cache);
    if (!reply.isEmpty()) {
        list_->LoadFromBytes(reply);
        return;
    }
    const bool fetched = DownloadBannerList(reply);
    list_->LoadFromBytes(reply);
    if (!fetched || !list_->GetSection(QStringLiteral("info"))) {
        RuvDM->Log(QStringLiteral("Banner list not received; nothing cached"));
        return;
    }
    TDownloadManager::GetInstance()->SaveBannersId();
    SaveCachedReply(*RuvDM, cache, reply);
}

bool TAdvertManager::DownloadBannerList(QByteArray &reply)
{
    const int language = TLUM ? TLUM->Language() : 0;
    FetchedReply fetched = FetchReply(*RuvDM, UrlBanners + QStringLiteral("?lang=lang") + QString::number(language));
    reply = std::move(fetched.bytes);
    return fetched.ok;
}

void TAdvertManager::ReadBanners()
{
    weighted_.clear();
    always_.clear();
    const int count = std::min(list_->ReadInteger(QStringLiteral("info"), QStringLiteral("BannersCount"), 0), kMaxBanners);
    for (int i = 0; i < count; ++i) {
        const QString section = QStringLiteral("File") + QString::number(i);
        if (!list_->GetSection(section))
            continue;
        auto banner = std::make_unique<TBanner>(TBanner::FromSection(*list_, section));
        if (Terminating())
            return;
        // A banner without weight would never be drawn beside the others.
        const bool kept = banner->IsForProgram(programVersion_) && banner->PicFreq > 0 && EnsurePicture(*banner);
        if (kept)
            (banner->PicFreq == TBanner::kAlwaysShown ? always_ : weighted_).push_back(std::move(banner));
        if (Terminating())
            return;
    }
}

QString TAdvertManager::PicturePath(const TBanner &banner) const
{
    if (!remotepaths::IsSafeName(banner.PicName))
        return {};
    return platform::JoinUnder(RuvDM->CacheFolder, banner.PicName).value_or(QString());
}

bool TAdvertManager::IsPictureUsable(const QString &path, const TBanner &banner) const
{
    const QFileInfo file(path);
    if (!file.isFile() || file.size() == 0 || file.size() > kMaxPictureBytes)
        return false;
    const ExpectedFile expected {std::nullopt, remotepaths::IsMd5Text(banner.MD5) ? banner.MD5 : QString()};
    return expected.Matches(*RuvDM, path);
}

// The picture lives in the cache folder under its server name. A copy that is
// empty or does not match the list's MD5 is fetched again; a new one replaces
// the old only once it is complete and matches. A banner whose picture is not
// there is not shown.
bool TAdvertManager::EnsurePicture(const TBanner &banner)
{
    const QString path = PicturePath(banner);
    const std::optional<QStringList> folder = platform::SafeRelativeComponents(banner.PicDir);
    if (path.isEmpty() || !folder) {
        RuvDM->Log(QStringLiteral("Banner %1: picture name or folder refused").arg(banner.Id));
        return false;
    }
    if (IsPictureUsable(path, banner))
        return true;
    if (!remotepaths::StaysBelow(RuvDM->CacheFolder, path, "banner picture"))
        return false;
    QString url = UpdateServerBase();
    for (const QString &component : *folder)
        url += QString::fromLatin1(QUrl::toPercentEncoding(component)) + QLatin1Char('/');
    const std::optional<QStringList> name = platform::SafeRelativeComponents(banner.PicName);
    QStringList encoded;
    for (const QString &component : *name)
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(component)));
    url += encoded.join(QLatin1Char('/'));

    // The server's folders below the cache are made, and the picture
    // written, with no link followed.
    const platform::ConfinedFolder cache(RuvDM->CacheFolder);
    if (!cache.MakeFolders(QFileInfo(path).absolutePath())) {
        RuvDM->Log(QStringLiteral("Banner %1: %2").arg(banner.Id).arg(cache.Error()));
        return false;
    }
    const ExpectedFile expected {std::nullopt, remotepaths::IsMd5Text(banner.MD5) ? banner.MD5 : QString()};
    VerifiedDownload download {url, path, expected, {}};
    download.maxBytes = kMaxPictureBytes;
    download.base = RuvDM->CacheFolder;
    if (DownloadVerified(*RuvDM, download) && QFileInfo(path).size() > 0)
        return true;
    RuvDM->Log(QStringLiteral("Banner %1: picture not received").arg(banner.Id));
    if (QFileInfo(path).size() == 0)
        cache.Remove(path);
    return false;
}

void TAdvertManager::DocumentComplete()
{
    if (!timer_ || timer_->isActive())
        return;
    if (pageShown_)
        timer_->start();
    else
        ShowBlankPage();
}

void TAdvertManager::ShowBlankPage()
{
    if (!view_)
        return;
    view_->LoadPage(QStringLiteral("<!DOCTYPE html><head><meta charset=\"UTF-8\"></head><html><body scroll=\"no\"></body></html>"),
                    QUrl::fromLocalFile(platform::WithTrailingSlash(RuvDM->CacheFolder)));
    pageShown_ = true;
}

void TAdvertManager::ShowNextPage()
{
    if (!view_)
        return;
    if (timer_) {
        timer_->stop();
        timer_->setInterval(kDefaultInterval);
    }
    state_ = 1;
    const std::vector<const TBanner *> chosen = ChooseBanners();
    if (chosen.empty())
        return;
    int32_t seconds = 0;
    for (const TBanner *banner : chosen)
        seconds = std::max(seconds, banner->PicTime);
    if (timer_)
        timer_->setInterval(1000 * std::max(seconds, 1));
    view_->LoadPage(BuildPage(chosen), QUrl::fromLocalFile(platform::WithTrailingSlash(RuvDM->CacheFolder)));
}
