/*
 * Builds and tears down the connection module. The constructor settles the program folder, the
 * online watch, the secret store and the work events of the module's own HTTP client.
 * DataModuleCreate must then run before the module is used: it prepares the cache folders,
 * translation, proxy settings and the online poll. DataModuleDestroy releases them again before
 * the destructor runs. A thread-local context lets a worker put in its own client, event pump and
 * dialog routes, so HTTP, PumpMessages and the Ask methods serve each thread with what belongs to
 * it.
 */
#include "connection/ruv_dm.h"

#include "connection/curl_functions.h"
#include "connection/keychain_secret_store.h"
#include "connection/usage_report.h"
#include "environment/shown_words.h"
#include "environment/translation.h"
#include "environment/url_table.h"
#include "platform/cache_folders.h"
#include "platform/clock.h"
#include "platform/dos_datetime.h"
#include "platform/drive_path.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "platform/safe_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <thread>

TRuvDM *RuvDM = nullptr;

namespace {

// There is one binding per thread. A thread that never binds sees null and falls back to the
// module's own client, hooks and event loop.
thread_local TRuvDMThreadContext *threadContext = nullptr;

const QString kEngineUninstallKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brevix 6.6_is1");

QString DefaultProgramFolder()
{
    return QFileInfo(GetOwnModuleFileName()).absolutePath();
}

} // namespace

TRuvDM::TRuvDM(TRuvDMSetup setup) : setup_(std::move(setup)), http_(std::make_unique<HttpClient>())
{
    // An empty programFolder in the setup means the folder of the running module. Either way the
    // path gets a trailing slash, which the plain joins below rely on, as in programFolder_ +
    // GetCacheFolderName().
    programFolder_ = platform::WithTrailingSlash(
        setup_.programFolder.isEmpty() ? DefaultProgramFolder() : setup_.programFolder);
    // An injected watch or store is kept as given. A default is made only when none was passed.
    onlineWatch_ = setup_.onlineWatch ? setup_.onlineWatch : std::make_shared<InterfaceOnlineWatch>(UrlIndex);
    if (!setup_.secrets)
        setup_.secrets = std::make_shared<KeychainSecretStore>();
    // The current folder's path is matched case-insensitively, and a match throws before the
    // client's events are wired.
    if (QDir::currentPath().contains(QStringLiteral("Programy_do_testow"), Qt::CaseInsensitive)) {
        throw Exception(QStringLiteral("CO TY ROBISZ ?!?\nBłagam, zastanów się !\n"
                                       "Czy nikt Ci nie mówil aby nie odpalać tego programu na serwerze ???"));
    }
    // These callbacks capture this; http_ is a member, so it goes with the module.
    http_->onWorkBegin = [this](int64_t max) { HTTPWorkBegin(max); };
    http_->onWork = [this](int64_t count) { HTTPWork(count); };
    http_->onWorkEnd = [this] { HTTPWorkEnd(); };
    http_->onPoll = [this] { PumpMessages(); };
    // Only the module's own client gets a proxy-credentials route; NewTransferClient leaves it
    // unset.
    http_->onProxyAuthorization = [this] { return HTTPProxyAuthorization(); };
}

HttpClient &TRuvDM::HTTP()
{
    // A bound context without a client of its own still uses the module's client.
    return threadContext && threadContext->http ? *threadContext->http : *http_;
}

// A proxy that asks for credentials on a worker fails the request: the proxy
// dialog belongs to the main thread.
std::unique_ptr<HttpClient> TRuvDM::NewTransferClient()
{
    auto client = std::make_unique<HttpClient>();
    client->proxy = http_->proxy;
    client->onWorkBegin = [this](int64_t max) { HTTPWorkBegin(max); };
    client->onWork = [this](int64_t count) { HTTPWork(count); };
    client->onWorkEnd = [this] { HTTPWorkEnd(); };
    client->onPoll = [this] { PumpMessages(); };
    return client;
}

void TRuvDM::BindThreadContext(TRuvDMThreadContext *context)
{
    // Only the calling thread is affected. The pointer itself is stored, so the context must stay
    // alive until the thread binds null.
    threadContext = context;
}

// A worker's question goes to the main thread, where the dialogs are.
int TRuvDM::AskDownloadError(const QString &text, const QString &title)
{
    if (threadContext && threadContext->askDownloadError)
        return threadContext->askDownloadError(text, title);
    // With neither a context route nor a hook, the answer is 2 (Cancel), which makes GetFile stop
    // asking.
    return setup_.hooks.showDownloadError ? setup_.hooks.showDownloadError(text, title) : 2;
}

// The error raised, which the log keeps in its words, as the window says it.
int TRuvDM::AskFileError(const QString &text, const QString &title)
{
    const QString shown = ShownReason(text);
    if (threadContext && threadContext->askFileError)
        return threadContext->askFileError(shown, title);
    // The reason is put into shown words before either route, so a worker's box and the main
    // thread's box read the same.
    return setup_.hooks.showFileError ? setup_.hooks.showFileError(shown, title) : FileErrorAbort;
}

TRuvDM::~TRuvDM()
{
    // The cache folders are forgotten only while the held product path equals this module's
    // folder.
    if (platform::HeldCacheProduct() == programFolder_)
        platform::ForgetCacheFolders();
    // A loader still running is waited for here. A thread never started is not joinable and is
    // skipped.
    if (httpLoader_.joinable())
        httpLoader_.join();
}

void TRuvDM::LoadHttpInBackground()
{
    // A thread once started stays joinable until joined, so a second call starts no second loader.
    if (!httpLoader_.joinable())
        httpLoader_ = std::thread([] { ProcessCurl().Functions(); });
}

// A translation database older than the switch to the new text format is
// replaced by its updated successor.
QString TRuvDM::TranslationDatabaseName() const
{
    const QString old = QStringLiteral("translation.xgz");
    const QFileInfo file(programFolder_ + old);
    const uint32_t limit = platform::DateTimeToFileDate(QDateTime(QDate(2015, 2, 11), QTime(0, 0)));
    // Both sides are in the packed file-date form. A file at the old name dated at or before the
    // cutoff gives way to the update name. A missing file keeps the old name.
    if (file.exists() && platform::FileAge(file.filePath()) <= limit)
        return QStringLiteral("translation_update.xgz");
    return old;
}

void TRuvDM::DataModuleCreate()
{
    BasesReply = std::make_unique<TMyIniFile>();
    SettingsReply = std::make_unique<TMyIniFile>();
    InstallerFolder.clear();
    StopRequested = false;
    Md5Total = -1;
    Md5Index = -1;

    // Before anything below TEMP is read or written, the text library's
    // copy among them.
    CacheFolder = programFolder_ + GetCacheFolderName();
    // The log is given as the sink, so whatever the preparation reports lands in the program log.
    platform::PrepareCacheFolders(programFolder_, [this](const QString &line) { Log(line); });

    // TLUM is owned through a raw pointer and deleted in DataModuleDestroy. UserText checks it for
    // null, so texts asked for before this line or after destroy come out empty.
    TLUM = new TXMLTlumaczenie(programFolder_, QStringLiteral("Quillon"), TranslationDatabaseName());
    TLUM->LoadLanguages();
    // Text 0 serves as the application name here and as the dialog title elsewhere. Without an
    // application object, the name is left unset.
    if (QCoreApplication::instance())
        QCoreApplication::setApplicationName(TLUM->GetText(0));

    // The proxy is loaded into the module client's parameters, which NewTransferClient and
    // PostForm take theirs from.
    LoadProxySettings(http_->proxy, *setup_.secrets, [this](const QString &line) { Log(line); });

    // An ending application skips both the wait and the poll.
    if (!Terminating()) {
        const uint32_t start = platform::GetTickCount();
        // The code waits up to onlineWaitMs, looking every 50 ms. With the default 2000 ms, that
        // is about forty looks before settling on offline. The unsigned tick difference stays
        // correct across a wrap of the counter.
        while (!(online_ = onlineWatch_->IsOnline())
               && platform::GetTickCount() - start < uint32_t(setup_.onlineWaitMs))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The poll reports only changes against the flag just set, so the first report comes with
        // the first change after the wait.
        onlinePoll_ = StartOnlinePoll(setup_.onlinePollMs, [this] { CheckOnlineState(); });
    }

    // These are the same names that the four cache path getters join to CacheFolder.
    CacheNames = {QStringLiteral("log1"), QStringLiteral("log2"), QStringLiteral("log3"), QStringLiteral("log4")};
    OnProgress = nullptr;
    JobBytesDone = 0;
    ItemSize = 0;
    // A missing registry key or executable leaves the version empty.
    EngineVersion = ReadEngineVersion();
}

void TRuvDM::DataModuleDestroy()
{
    // The poll stops first, so no online check fires during teardown. The usage report is awaited
    // before the bases, logs and products are released.
    onlinePoll_.reset();
    WaitForUsageReport();
    RemoteBases.clear();
    SaveLog();
    {
        std::lock_guard lock(logMutex_);
        // This is reset under logMutex_, the lock that guards the logs.
        checkLog_.reset();
    }
    // A line reported while saving the proxy is saved to disk at once, since the program log was
    // already saved above.
    SaveProxySettings(http_->proxy, *setup_.secrets, [this](const QString &line) {
        Log(line);
        SaveLog();
    });
    Products.clear();
    IndexReply.reset();
    BasesReply.reset();
    SettingsReply.reset();
    // The translation goes last, after everything that might still ask for user text.
    delete TLUM;
    TLUM = nullptr;
}

bool TRuvDM::IsOnline()
{
    return online_;
}

void TRuvDM::CheckOnlineState()
{
    const bool now = onlineWatch_->IsOnline();
    // Only a change is passed on, so the no-internet dialog opens once per drop, not on every
    // poll.
    if (now != online_) {
        online_ = now;
        IPWatchStatusChanged(now);
    }
}

void TRuvDM::IPWatchStatusChanged(bool online)
{
    // Coming back online closes the no-internet dialog and shows text 161 as the status. Going
    // offline opens the dialog with text 159 and title text 0.
    if (online) {
        if (setup_.hooks.closeNoInternet)
            setup_.hooks.closeNoInternet();
        SetStatusText(UserText(161));
        return;
    }
    if (setup_.hooks.showNoInternet)
        setup_.hooks.showNoInternet(UserText(159), UserText(0));
}

bool TRuvDM::HTTPProxyAuthorization()
{
    // Without a dialog hook the answer is false, the same as a cancelled dialog.
    return setup_.hooks.showProxyDialog && setup_.hooks.showProxyDialog(http_->proxy);
}

void TRuvDM::Terminate()
{
    // The hook wins. The fallback asks the Qt event loop to quit, and without an application
    // object nothing happens.
    if (setup_.hooks.terminate)
        setup_.hooks.terminate();
    else if (QCoreApplication::instance())
        QCoreApplication::quit();
}

bool TRuvDM::Terminating() const
{
    // A missing hook reads as not ending.
    return setup_.hooks.terminating && setup_.hooks.terminating();
}

QString TRuvDM::UserText(int number) const
{
    return TLUM ? TLUM->GetText(number) : QString();
}

QString TRuvDM::StatusText() const
{
    std::lock_guard lock(statusMutex_);
    return statusText_;
}

void TRuvDM::SetStatusText(const QString &text)
{
    std::lock_guard lock(statusMutex_);
    statusText_ = text;
}

// Only the thread that owns the event loop pumps it; a worker has no window,
// and does there what its context asks (it may be told to hold still).
void TRuvDM::PumpMessages()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Events are processed only on the application object's thread. A worker without a context or
    // pump does nothing here.
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
    else if (threadContext && threadContext->pump)
        threadContext->pump();
}

QString TRuvDM::GetFileListCachePath() const
{
    return CacheFolder + QStringLiteral("/log1");
}

QString TRuvDM::GetBaseListCachePath() const
{
    return CacheFolder + QStringLiteral("/log2");
}

QString TRuvDM::GetIndexCachePath() const
{
    return CacheFolder + QStringLiteral("/log3");
}

QString TRuvDM::GetBannerCachePath() const
{
    return CacheFolder + QStringLiteral("/log4");
}

void TRuvDM::AddCacheFolder()
{
    // This is rebuilt on each call and holds at most one folder: the current product's cache
    // folder. It holds none when the hook is missing or returns empty.
    cacheFolders_.clear();
    const QString product = setup_.hooks.currentProductFolder ? setup_.hooks.currentProductFolder() : QString();
    if (!product.isEmpty())
        cacheFolders_.push_back(platform::WithTrailingSlash(product) + GetCacheFolderName());
}

std::vector<QString> TRuvDM::GetCacheFolders() const
{
    return cacheFolders_;
}

TFileVersion TRuvDM::ReadEngineVersion() const
{
    TFileVersion version;
    // The key is read from the local machine hive. A registry exception is swallowed and leaves
    // the version empty.
    TRegistry reg(HKEY_LOCAL_MACHINE);
    try {
        if (!reg.OpenKeyReadOnly(kEngineUninstallKey) || !reg.ValueExists(QStringLiteral("Inno Setup: App Path")))
            return version;
        const QString folder = platform::LocalPath(reg.ReadString(QStringLiteral("Inno Setup: App Path")));
        // The executable's name is matched regardless of case. When no such file is found, the
        // version stays empty.
        if (const auto exe = platform::ResolveCaseInsensitive(folder, QStringLiteral("icad.exe")))
            ReadFileVersion(version, *exe);
    } catch (const ERegistryException &) {
    }
    return version;
}
