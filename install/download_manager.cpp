// TDownloadManager, the process-wide instance (GetInstance / FreeInstance), the program's
// folder and current product, the server settings with the cache clean-up they decide, the
// identifiers under BasesInstall, the download slot (?add once, ?sub when a job ends, is
// cancelled or the manager ends holding it) and the download log (saveLog.php?ucid=, the
// identifier encoded as a form value, in the ANSI code page).
#include "install/download_manager.h"

#include "connection/form_value.h"
#include "connection/remote_file.h"
#include "connection/ruv_dm.h"
#include "environment/my_setup.h"
#include "environment/url_table.h"
#include "install/install_worker.h"
#include "install/shell_ops.h"
#include "platform/confined_folder.h"
#include "platform/file_version.h"
#include "platform/registry.h"
#include "platform/safe_path.h"
#include "products/aplikacja.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <memory>

TDownloadManager *TDownloadManager::instance_ = nullptr;

TDownloadManager *TDownloadManager::GetInstance()
{
    if (!instance_)
        instance_ = new TDownloadManager();
    return instance_;
}

void TDownloadManager::FreeInstance()
{
    delete instance_;
    instance_ = nullptr;
}

QString TDownloadManager::GetExeDir()
{
    if (RuvDM)
        return RuvDM->ProgramFolder();
    return platform::WithTrailingSlash(QFileInfo(GetOwnModuleFileName()).absolutePath());
}

TAplikacja *TDownloadManager::GetCurrentApplication() const
{
    if (!RuvDM)
        return nullptr;
    const QString folder = GetExeDir();
    for (const auto &product : RuvDM->Products) {
        if (product && product->ProductFolder == folder)
            return product.get();
    }
    return nullptr;
}

// The command line's skip switches count from the start, before any server
// settings arrive.
TDownloadManager::TDownloadManager()
{
    ApplyCommandLineSkips();
    ArchiveItemCount = [this](const QString &archive) { return int32_t(fileOp_.GetArchiveItemCount(archive)); };
    ArchiveProgress = [this] { return std::pair<int32_t, int32_t>(fileOp_.GetCurrentItem(), fileOp_.GetItemCount()); };
    FixTileBaseFolder = [this](const QString &folder) { fileOp_.FixTileBaseFolder(folder); };
}

// The end of a run records or clears the last-update date. A slot still held
// would stay counted on the server for good.
TDownloadManager::~TDownloadManager()
{
    RecordLastUpdate();
    // A worker still there is cancelled and waited for (a held one too).
    DeleteWorker();
    ReleaseDownloadSlot();
}

void TDownloadManager::ReadServerSettings()
{
    const TMyIniFile *reply = RuvDM ? RuvDM->LoadGeneralSettings() : nullptr;
    if (!reply || reply->SectionCount() == 0)
        return;
    settings_.Read(*reply, [](const QString &line) { RuvDM->Log(line); });
    ClearStaleReplies();
    ApplyCommandLineSkips();
}

// Replies cached for another update or banner set are out of date.
void TDownloadManager::ClearStaleReplies()
{
    const int installId = LoadInstallId();
    const bool staleOffer = settings_.ClearLogs || installId == -1 || settings_.UpdateId == -1 ||
                            installId != settings_.UpdateId;
    const int bannersId = LoadBannersId();
    const bool staleBanners = settings_.ClearLogs || bannersId == -1 || settings_.BannersId == -1 ||
                              bannersId != settings_.BannersId;
    DeleteCachedReplies(staleOffer, staleOffer, staleOffer, staleBanners);
}

// "/skipdb" adds to what the server says; "/test" overrides both.
void TDownloadManager::ApplyCommandLineSkips()
{
    if (!settings_.SkipBases)
        settings_.SkipBases = Setup.SkipDatabases == 1;
    if (Setup.TestMode) {
        settings_.SkipBases = false;
        settings_.SkipFiles = false;
        Setup.SkipDatabases = 0;
    }
}

bool TDownloadManager::IsDownloadLimitReached() const
{
    return settings_.MaxDownload != -1 && settings_.CurrentDownload != -1 &&
           settings_.MaxDownload < settings_.CurrentDownload;
}

QString TDownloadManager::GetInfoTimeText() const
{
    return QString::number(int64_t(settings_.InfoTime) * 1000);
}

namespace {

int ReadBookkeepingInteger(const QString &name)
{
    TRegistry reg(HKEY_CURRENT_USER);
    try {
        if (!reg.OpenKeyReadOnly(QLatin1Char('\\') + kBasesInstallKey) || !reg.ValueExists(name))
            return -1;
        return reg.ReadInteger(name);
    } catch (const ERegistryException &) {
        return -1;
    }
}

void WriteBookkeepingInteger(const QString &name, int value)
{
    TRegistry reg(HKEY_CURRENT_USER);
    try {
        if (reg.OpenKey(QLatin1Char('\\') + kBasesInstallKey, false))
            reg.WriteInteger(name, value);
    } catch (const ERegistryException &error) {
        if (RuvDM)
            RuvDM->Log(error.Message());
    }
}

} // namespace

void TDownloadManager::SaveInstallId(int id)
{
    WriteBookkeepingInteger(QStringLiteral("InstallId"), id);
}

int TDownloadManager::LoadInstallId() const
{
    return ReadBookkeepingInteger(QStringLiteral("InstallId"));
}

void TDownloadManager::WriteBannersId(int id)
{
    WriteBookkeepingInteger(QStringLiteral("BannersId"), id);
}

int TDownloadManager::LoadBannersId() const
{
    return ReadBookkeepingInteger(QStringLiteral("BannersId"));
}

// The server counts what it is told; the answer changes nothing here. The
// connection module takes no more requests once the application terminates,
// yet a run closed in the middle of its download gives the slot back then:
// that request goes to the server directly, waiting a short while at most.
void TDownloadManager::SendSlotRequest(const QString &url)
{
    if (!RuvDM)
        return;
    HttpClient client;
    client.proxy = RuvDM->Proxy();
    QBuffer reply;
    reply.open(QIODevice::WriteOnly);
    const auto &terminating = RuvDM->Hooks().terminating;
    if (terminating && terminating()) {
        constexpr int kEndRequestTimeoutMs = 5000;
        constexpr int64_t kLongestReply = 64 * 1024;
        client.readTimeoutMs = kEndRequestTimeoutMs;
        client.Get(url, reply, kLongestReply);
        return;
    }
    RuvDM->GetFile(url, &reply, &client, true);
}

void TDownloadManager::TakeDownloadSlot()
{
    if (!slotTaken_.exchange(true))
        SendSlotRequest(UrlGeneral + QStringLiteral("?add"));
}

void TDownloadManager::ReleaseDownloadSlot()
{
    if (slotTaken_.exchange(false))
        SendSlotRequest(UrlGeneral + QStringLiteral("?sub"));
}

void TDownloadManager::SendDownloadLog()
{
    QString id = RuvDM ? RuvDM->ClientId : QString();
    if (id.isEmpty())
        id = QStringLiteral("XXXXX");
    // Encoded as the posted forms encode it, so the server reads one
    // identifier however it arrives.
    SendSlotRequest(UrlSaveLog + QStringLiteral("?ucid=") + EncodeFormValue(id, false));
}

void TDownloadManager::SetJobDone(bool done)
{
    jobDone_ = done;
    if (done)
        ReleaseDownloadSlot();
}

void TDownloadManager::CancelJob()
{
    ReleaseDownloadSlot();
}

void TDownloadManager::LogSeparator(const TRemoteFile *file, int number)
{
    if (!file)
        return;
    const QString dashes = QStringLiteral("---------");
    const QString middle = number == -1 ? QString() : QStringLiteral(" %1 ").arg(number);
    messages_.append(dashes + middle + dashes);
    messages_.append(QStringLiteral(" ") + file->Name);
}

void TDownloadManager::DeleteCachedReplies(bool fileLists, bool baseList, bool index, bool banners)
{
    if (!RuvDM)
        return;
    const std::pair<bool, QString> replies[] = {{fileLists, RuvDM->GetFileListCachePath()},
                                                {baseList, RuvDM->GetBaseListCachePath()},
                                                {index, RuvDM->GetIndexCachePath()},
                                                {banners, RuvDM->GetBannerCachePath()}};
    const platform::ConfinedFolder cache(RuvDM->CacheFolder);
    for (const auto &[chosen, path] : replies) {
        if (chosen) {
            cache.Remove(path);
            cache.Remove(path + QStringLiteral("_de"));
        }
    }
}
