#pragma once

#include "connection/http_client.h"
#include "connection/my_ini_file.h"
#include "connection/online_watch.h"
#include "connection/proxy_settings.h"
#include "connection/verified_download.h"
#include "platform/file_version.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <mutex>
#include <vector>

class TAplikacja;
class TRemoteBase;
class TRemoteFile;
class TSendUsageThread;
struct TMySearchRec;

// The answers of the error box of a program file's download, numbered as
// the message boxes number their buttons.
enum TFileErrorAnswer : int { FileErrorAbort = 3, FileErrorRetry = 4, FileErrorIgnore = 5 };

// What the connection module needs from the windows around it. Each is
// optional: a missing dialog answers as if the user cancelled.
struct TRuvDMHooks {
    // The download-error dialog: 4 for Retry, 2 for Cancel.
    std::function<int(const QString &text, const QString &title)> showDownloadError;
    // The error box of a program file's download: one of TFileErrorAnswer.
    std::function<int(const QString &text, const QString &title)> showFileError;
    // The proxy dialog; true when the user confirmed (the parameters edited in place).
    std::function<bool(ProxyParams &proxy)> showProxyDialog;
    // A plain message box; missing: the text goes to the log.
    std::function<void(const QString &text)> showMessage;
    // The message dialog's no-internet mode.
    std::function<void(const QString &text, const QString &title)> showNoInternet;
    std::function<void()> closeNoInternet;
    // Folder of the product that lives in the updater's own folder, if any.
    std::function<QString()> currentProductFolder;
    // True once the application is ending.
    std::function<bool()> terminating;
    std::function<void()> terminate;
    // Settings kept by the settings object and the download manager; a
    // missing one reads as off or empty.
    std::function<bool()> noDecode;         // cached replies are kept plain, as "_de" copies
    std::function<bool()> skipBases;        // no remote databases this run
    std::function<bool()> skipFiles;        // no program files this run
    // A file listed for the system folder is missing there; missing hook: it is not.
    std::function<bool(const TRemoteFile &file)> systemFileMissing;
    std::function<QString()> quillonUrl;    // server settings: where a newer updater lies
    std::function<QDateTime()> quillonDate; // and its date
    std::function<ExpectedFile()> quillonExpected; // and its size and MD5; without both it is not installed
    std::function<QString()> editionFolderName; // third generation's program subfolder; empty: "V3_I6x86"
    // The download manager's progress of an installation: TotalPercent from
    // the files installed so far, then the window's turn. Missing: the turn only.
    std::function<void()> updateProgress;
    // Tests only: a download about to be installed or started has passed
    // its check on its open descriptor, and nothing is read from it yet.
    std::function<void(const QString &path)> downloadChecked;
};

// What a worker thread brings to the module while it transfers: a client of
// its own (the module's client stays the main thread's), what it does where
// the main thread would pump its event loop, and how it puts the
// download-error questions to the user, whose dialogs live on the main thread.
struct TRuvDMThreadContext {
    HttpClient *http = nullptr;
    std::function<void()> pump;
    std::function<int(const QString &text, const QString &title)> askDownloadError;
    std::function<int(const QString &text, const QString &title)> askFileError;
};

// Everything the module is built from; tests replace what they need.
struct TRuvDMSetup {
    QString programFolder;                      // the updater's folder; default: the executable's
    std::shared_ptr<OnlineWatch> onlineWatch;   // default: the interfaces of the machine
    std::shared_ptr<ProxySecretStore> secrets;  // default: the desktop keyring
    int onlineWaitMs = 2000;
    int onlinePollMs = kOnlinePollMs;
    TRuvDMHooks hooks;
};

// The connection data module: HTTP client, online state, server replies,
// logs, the run's products and remote databases, and the progress and stop
// fields that the download loops, the install worker and the window share.
// Those fields are written by one thread and read by another, so they are
// atomics, and the status text has a lock of its own.
class TRuvDM {
public:
    // Throws Exception when the current folder is a test folder of the servers.
    explicit TRuvDM(TRuvDMSetup setup = {});
    ~TRuvDM();
    TRuvDM(const TRuvDM &) = delete;
    TRuvDM &operator=(const TRuvDM &) = delete;

    void DataModuleCreate();
    void DataModuleDestroy();
    // Opens the HTTP library on a thread of its own, so that the window
    // shows without waiting for it and the run's first request finds it
    // ready. Requests made meanwhile wait for it; the destructor joins it.
    void LoadHttpInBackground();

    // Requests.
    // With an expected size (above 0), a reply that would be longer than
    // that file, even packed, is cut off and fails, and gzip data may unpack
    // to no more than the expected size.
    bool GetFile(const QString &url, QIODevice *target, HttpClient *client = nullptr, bool silent = false,
                 int64_t expectedSize = 0);
    // `maxSize` (above 0) lowers the cap of what the stream may unpack to.
    int GunzipStream(QIODevice &stream, int64_t maxSize = 0);
    // True when the server took the form; the reply itself is not read.
    bool PostForm(const QString &url, const QString &body);
    // The same through given proxy parameters: a worker thread passes the copy
    // it took when it was created, as the user may edit the module's own.
    bool PostForm(const QString &url, const QString &body, const ProxyParams &proxy);
    // What went wrong with the last GET of `url` that failed ("HTTP 404",
    // the socket's error, ...); empty when none failed. Any thread.
    QString RequestFailure(const QString &url) const;
    bool IsOnline();
    // The error box of a program file's download, on the main thread also
    // when a worker asks; without a box the answer is Abort.
    int AskFileError(const QString &text, const QString &title);
    // The online watch's look: every onlinePollMs from DataModuleCreate to
    // DataModuleDestroy, when DataModuleCreate ran on the event loop's thread.
    void CheckOnlineState();

    // Logs.
    void Log(const QString &text);
    void SaveLog();
    void OpenProductCheckLog();
    void LogProductCheck(const QString &text);
    void SaveProductCheckLog();
    void OpenUninstallLog();
    void AddUninstallEntry(const QString &name);
    void SaveUninstallLog();
    QStringList ProgramLogLines() const;
    QStringList UninstallLogLines() const;
    // Where SaveLog writes the program log.
    QString ProgramLogPath() const;

    // File digests, computed on a worker while this thread stays alive.
    QString Md5OfFile(const QString &path, bool useWorker = true);

    // Cache of the server's replies.
    QString GetFileListCachePath() const;
    QString GetBaseListCachePath() const;
    QString GetIndexCachePath() const;
    QString GetBannerCachePath() const;
    static QString GetCacheFolderName() { return QStringLiteral("TEMP/TFILES"); }
    void AddCacheFolder();
    std::vector<QString> GetCacheFolders() const;

    // The server's offer (ruv_dm_index.cpp, ruv_dm_bases.cpp).
    TMyIniFile *LoadIndex();
    void SelfUpdate();
    TMyIniFile *LoadBaseList();
    TMyIniFile *LoadGeneralSettings();
    void LoadRemoteBases();
    void SortRemoteBasesByDate();
    void SortRemoteBasesByName();

    // The drawing engine (ruv_dm_engine.cpp for the installer rules).
    TFileVersion ReadEngineVersion() const;
    bool IsEngineInstaller(const TRemoteFile &file) const;
    bool IsRunFileNeeded(const TRemoteFile &file, int32_t localDate) const;

    // Product discovery (defined with the product classes).
    int FindInstalledProducts();
    void AddProductsFromFolders(std::vector<TMySearchRec> &candidates);

    void Terminate();
    void SetProgressCallback(std::function<void(int)> callback) { OnProgress = std::move(callback); }
    void SetIdleCallback(std::function<void()> callback) { OnIdle = std::move(callback); }

    // On the event loop's thread the window handles what waits for it; on a
    // worker it is where the worker's pause gate and stop are looked at.
    void PumpMessages();

    QString StatusText() const;
    void SetStatusText(const QString &text);
    // A transfer that brought nothing and is tried again: the status says
    // so with `trouble` ("address: why"), and that no server answered when
    // `unreachable`, in place of a speed that no longer holds.
    void SayTransferTrouble(const QString &trouble, bool unreachable);
    // What SayTransferTrouble last said, until bytes flow again or the
    // user gives the download up (ForgetTransferTrouble).
    QString TransferTrouble() const;
    void ForgetTransferTrouble();
    // A file's transfer is about to be asked for: until its first bytes (or
    // trouble) the status names the file and says that the server is
    // awaited, rather than what the step before it did.
    void SayWaitingFor(const QString &name);

    // The updater's folder, ending with "/".
    const QString &ProgramFolder() const { return programFolder_; }
    // The calling thread's client: a worker's own while it is bound, else the
    // module's.
    HttpClient &HTTP();
    // A client with the module's proxy whose work events feed the progress
    // fields, for a worker thread; made on the main thread, which owns the
    // proxy settings.
    std::unique_ptr<HttpClient> NewTransferClient();
    // Binds `context` to the calling thread; null unbinds it. The context
    // must outlive the binding.
    static void BindThreadContext(TRuvDMThreadContext *context);
    ProxyParams &Proxy() { return http_->proxy; }
    TRuvDMHooks &Hooks() { return setup_.hooks; }

    // Work events of the module's own client.
    void HTTPWorkBegin(int64_t workCountMax);
    void HTTPWork(int64_t workCount);
    void HTTPWorkEnd();
    bool HTTPProxyAuthorization();
    void IPWatchStatusChanged(bool online);

    // Shared state of the run.
    std::vector<std::shared_ptr<TAplikacja>> Products;
    std::vector<std::shared_ptr<TRemoteBase>> RemoteBases;
    std::vector<std::shared_ptr<TRemoteFile>> Installers;
    std::unique_ptr<TMyIniFile> IndexReply;
    std::unique_ptr<TMyIniFile> BasesReply;
    std::unique_ptr<TMyIniFile> SettingsReply;
    std::atomic<uint8_t> TotalPercent {0};
    std::atomic<uint8_t> Percent {0};
    std::atomic<int32_t> ProgressKind {0};   // 0 scanning, 1 transfer, 2 unpacking, 3 installing
    std::atomic<int32_t> ItemSize {0};
    std::atomic<uint32_t> JobBytesDone {0};
    std::atomic<double> JobBytesTotal {0};
    std::atomic<bool> StopRequested {false};
    std::atomic<bool> Aborted {false};
    std::atomic<int32_t> Md5Total {0};
    std::atomic<int32_t> Md5Index {0};
    std::atomic<int32_t> WorkTotal {0};
    bool SettingsLoaded = false;
    bool FilesTreeReady = false;
    bool BasesTreeReady = false;
    QString ClientId;
    QString CacheFolder;
    QString InstallerFolder;
    std::array<QString, 4> CacheNames;
    TFileVersion EngineVersion;
    std::function<void(int)> OnProgress;
    std::function<void()> OnIdle;

private:
    int AskDownloadError(const QString &text, const QString &title);
    void RecordRequestFailure(const QString &url, const QString &failure);
    bool Terminating() const;
    QString TranslationDatabaseName() const;
    QString UserText(int number) const;
    QString ProgressStatus(double speed) const;

    TRuvDMSetup setup_;
    QString programFolder_;
    std::unique_ptr<HttpClient> http_;
    std::thread httpLoader_;
    std::shared_ptr<OnlineWatch> onlineWatch_;
    std::atomic<bool> online_ {false}; // PostForm reads it on the usage report's thread
    std::unique_ptr<QTimer> onlinePoll_;
    std::atomic<uint32_t> lastTick_ {0};
    std::atomic<int64_t> lastWorkCount_ {0};
    mutable std::mutex statusMutex_;
    QString statusText_;
    QString transferTrouble_;
    mutable std::mutex failureMutex_;
    std::map<QString, QString> requestFailures_;
    mutable std::mutex logMutex_;
    QStringList programLog_;
    std::unique_ptr<QStringList> checkLog_;
    QStringList uninstallLog_;
    // False when the uninstall log was there but could not be read whole:
    // it is then never written over.
    bool uninstallLogKept_ = false;
    std::vector<QString> cacheFolders_;
};

extern TRuvDM *RuvDM;
extern TSendUsageThread *SendThread;
