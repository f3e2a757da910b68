#pragma once

#include "environment/text_routines.h"
#include "install/install_result.h"
#include "install/my_file_op.h"
#include "install/server_settings.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ShellOps;
class TAplikacja;
class TInstallThread;
class ProgressBarView;
class TRemoteBase;
class TRemoteFile;

// The one object through which the windows, the step machine, the install
// worker and the product classes reach downloads and installation. It is
// created on first use, on the main thread before any worker exists, and the
// main routine deletes it once the event loop has ended. A run ended at once
// (ExitProcess) never deletes it.
class TDownloadManager {
public:
    // Never null.
    static TDownloadManager *GetInstance();
    // Harmless without an instance; a later GetInstance makes a new one.
    static void FreeInstance();

    // The folder of the running updater, ending with "/": the connection
    // module's, as the products take it, else the executable's. The program
    // updates the product in whose folder it lives.
    static QString GetExeDir();
    // The installed product whose folder is the updater's own; null when none.
    TAplikacja *GetCurrentApplication() const;

    TDownloadManager(const TDownloadManager &) = delete;
    TDownloadManager &operator=(const TDownloadManager &) = delete;

    // The file and archive operations of the run, logging on.
    MyFileOp &GetFileOp() { return fileOp_; }

    // Server settings, read when the server is checked.
    void ReadServerSettings();
    bool IsDownloadLimitReached() const;
    QString GetInfoTimeText() const;
    bool GetSkipBases() const { return settings_.SkipBases; }
    bool GetSkipFiles() const { return settings_.SkipFiles; }
    // The debug options' switches; the server's settings only ever add to them.
    void SetSkipBases(bool skip) { settings_.SkipBases = skip; }
    void SetSkipFiles(bool skip) { settings_.SkipFiles = skip; }
    bool GetNoDelay() const { return settings_.NoDelay; }
    bool GetShowFiles() const { return showFiles_; }
    void SetShowFiles(bool show) { showFiles_ = show; }
    QDateTime GetQuillonDate() const { return settings_.QuillonDate; }
    QString GetQuillonUrl() const { return settings_.QuillonUrl; }
    ExpectedFile GetQuillonExpected() const { return settings_.QuillonExpected; }
    QString GetDirVer3I6() const { return settings_.DirVer3I6; }
    const TServerSettings &Settings() const { return settings_; }

    // Identifiers under the bookkeeping key; -1 when missing. Writes are
    // skipped while the key does not exist.
    void SaveInstallId(int id);
    int LoadInstallId() const;
    void WriteBannersId(int id);
    int LoadBannersId() const;
    void SaveBannersId() { WriteBannersId(settings_.BannersId); }

    // The download slot on the server: "?add" once until a "?sub". Either
    // may run on the install worker.
    void TakeDownloadSlot();
    void ReleaseDownloadSlot();
    bool IsSlotTaken() const { return slotTaken_; }
    void SendDownloadLog();

    // Job state shared with the install worker.
    void SetJobDone(bool done);
    bool IsJobDone() const { return jobDone_; }
    // A cancelled job gives the slot back at once.
    void CancelJob();
    std::atomic<int32_t> Phase {3};     // 3 idle, 0 running, 2 packing a backup, 1 packed
    std::atomic<int32_t> JobType {0};   // 0 program files, 1 databases
    std::atomic<bool> Unpacking {false};
    std::atomic<uint32_t> BaseBytesTotal {0};
    std::atomic<uint32_t> FileTotal {0};
    std::atomic<int32_t> UnpackItemsTotal {0};
    std::atomic<int32_t> UnpackItemsDone {0};

    // ---- Download jobs and the install worker (download_jobs.cpp) ----
    // Everything here runs on the main thread unless it says otherwise.
    void SetJobDone(bool done, int32_t jobType);
    // Phase 0 and the last job done: the step machine takes the job up.
    bool IsDownloadOver() const { return Phase == 0 && jobDone_; }
    void SetPhase(int32_t phase) { Phase = phase; }
    bool IsPacking() const { return Phase == 2; }
    bool IsUnpacking() const { return Unpacking; }
    // Worker side: clears the job's totals and the module's percents.
    void ResetJobState();
    // What the end of a job sets going again (the step machine's timer).
    void SetResumeTimer(std::function<void()> enable) { resumeTimer_ = std::move(enable); }
    // How a restarted job gets the download window's timer going.
    void SetInstallTimerStarter(std::function<void()> start) { installTimerStarter_ = std::move(start); }
    // Not owned; either may be null. A worker's positions reach them through
    // the main thread.
    void SetProgressBars(ProgressBarView *mainBar, ProgressBarView *secondBar);
    // The main bar or the second; from any thread.
    void SetBarPosition(bool mainBar, int percent);

    // A worker that exists is running, held at its pause gate or finished;
    // a second start while one exists does nothing.
    void StartFilesJob() { StartJob(1); }
    void StartBasesJob() { StartJob(2); }
    bool IsInstallThreadFinished() const;
    // Cancels and joins the worker, clears the stop flag, then resumes the
    // step machine.
    void FinishInstallThread();
    // Holds the worker at its pause gate and returns once it holds still there
    // (it stops at its next transfer event) or waits for a question's answer.
    void SuspendInstallThread();
    void ResumeInstallThread(bool restart);
    TInstallThread *InstallWorker() const { return worker_.get(); }

    // Worker side: the job's list into the program log and its byte total.
    void PrepareDownloadList(int32_t jobType);
    // Worker side: the databases job's body; `passGate` is the worker's own
    // gate (false when it is told to stop), never looked up through the
    // manager, whose main thread frees the worker.
    void DownloadBases(const std::function<bool()> &passGate);
    // The databases of the last databases job that did not come, each as
    // "<name> (download: <why>)" under the name the update tree shows. The
    // worker fills it while the job runs; the main thread reads it after.
    QStringList BaseDownloadFailures;
    bool IsBaseDownloaded(TRemoteBase &base) const;
    bool IsBaseDownloadValid(TRemoteBase &base) const;
    // What the coming installation will process, for the progress.
    void ComputeTotals(int32_t jobType);
    // The overall percent from the job's fields.
    void UpdateProgress(bool fileCountMode);
    // The archive side of the progress, served by the manager's file
    // operations (replaceable in tests): the items of one archive (0 when it
    // cannot be opened), and the item in progress with the item count of the
    // archive being unpacked.
    std::function<int32_t(const QString &archive)> ArchiveItemCount;
    std::function<std::pair<int32_t, int32_t>()> ArchiveProgress;

    // The run's messages in the message-list dialog, even when there are
    // none; waits until it is closed. The forms library installs the dialog.
    void ShowMessages();
    void SetMessageListDialog(std::function<int(const QStringList &)> dialog) { messageListDialog_ = std::move(dialog); }
    // ---- end of download jobs ----

    // Lines collected during the run for the message-list dialog; nothing
    // clears them before the run ends.
    void AddMessage(const QString &text) { messages_.append(text); }
    // "--------- 3 ---------" and " <name>" for a listed file; with -1 the
    // dashes join. Nothing for a null file.
    void LogSeparator(const TRemoteFile *file, int number);
    const QStringList &Messages() const { return messages_; }

    // Cached server replies. On this platform a file has no hidden
    // attribute, so hiding leaves the files as they are.
    void DeleteCachedReplies(bool fileLists, bool baseList, bool index, bool banners);
    void HideCachedReplies() {}
    void UnhideCachedReplies() {}

    // The record of databases chosen for this program (pending_bases.cpp):
    // "12a.15r", "a" to archive the installed copy first, "r" to replace it.
    void SaveBasesToInstall();
    QString LoadBasesToInstall() const;
    // Leaves the record alone when this program has no entry in it.
    void RemoveBasesToInstall();
    QString BuildBasesToInstallText() const;
    // Form fields, encoded: "bases[<name>]=<server date>&...".
    QString BuildBasesReport() const;
    void SendBasesReport(const QString &report);
    // (ID, install choice) pairs of a recorded text, read from its end.
    static std::vector<std::pair<int32_t, int32_t>> ParseBasesToInstall(const QString &text);
    bool HasRequiredBasesPending() const;
    // Puts the recorded choice back on the remote databases and checks their
    // downloads; the record goes once nothing recorded is missing
    // (pending_bases_check.cpp).
    void VerifyBasesToInstall();
    // The installed copy is at least as new as the download in
    // `downloadFolder`. Throws std::runtime_error for a DATA that is no date.
    bool DoesBaseIniMatch(const TRemoteBase &base, const QString &downloadFolder) const;

    // Database selection (base_selection.cpp). Categories are the server
    // folders below "bazy/", in this order of trial.
    static constexpr int kCategoryCount = 9;
    static const QString kCategoryNames[kCategoryCount];
    // The number of remote databases; -1 offline or without a current product.
    int CheckInstalledBases();
    void ClassifyBaseCategory(TRemoteBase &base) const;
    bool IsBaseFolderPresent(const TRemoteBase &base) const;
    // The installed copy's date ({0, 0, 0}: none); the corrections older
    // installations need are written into its ini on the way.
    TDateYMD ReadLocalBaseDate(TRemoteBase &base);
    // Date texts of the installed ini files as yyyy-mm-dd (text_routines.h).
    static QString NormalizeDate(const QString &text);
    bool IsBaseUpToDate(TRemoteBase &base);
    bool IsBaseApplicable(const TRemoteBase &base) const;
    bool IsFilePresent(const TRemoteBase &base) const;
    bool HasBasesToDownload() const;
    bool IsAnyBaseDownloaded() const;
    bool HasBasesToInstall(bool onlyChosen);
    bool AreRequiredBasesDownloaded() const;
    // The required databases chosen for download that have not come, by the
    // names the update tree shows: the program files wait for them.
    QStringList RequiredBasesNotDownloaded() const;

    // The current product's program files (program_file_checks.cpp).
    bool HasMissingFiles();
    // With `attach`, a ready product's files are tied to their copies.
    bool CheckFilesReady(bool attach);
    bool AreAllFilesDownloaded(bool withRequiredBases);
    bool HasFilesToUpdate();
    bool HasApplicationUpdate() const;
    // A file listed for the system folder is not there, while the folder
    // is; false for every other file.
    bool IsSystemFileMissing(const TRemoteFile &file) const;
    // 0 up to date, 1 something left to download or install, 2 nothing to judge.
    int GetUpdateState() const;
    bool IsUpdatePending() const { return GetUpdateState() == 1; }
    // Writes LastUpdate when up to date, deletes it when something is left.
    void RecordLastUpdate();

    // --- Finalisation of the current product (finish_installation*.cpp) ---
    // Links, the uninstall entry and the viewer's file type; every step
    // writes only what differs, so it may run again within a run.
    ShellOps &Shell();
    void FinishInstallation();
    void CopyDefaultIDav();
    void AddStartMenuShortcuts(const QString &title, const QString &programFolder, const QString &exeName,
                               const QString &editionFolder);
    void AddManualShortcuts(const QString &title, const QString &folder);
    static QString ManualLinkName(const QString &path);
    bool IsIconCreated(const QString &displayName) const;
    void MarkIconCreated(const QString &displayName, const QString &title);
    // Null does nothing.
    void InstallViewerShortcut(const TRemoteBase *base);
    bool IsViewerLinkDone(const QString &displayName, const QString &linkName) const;
    void MarkViewerLinkDone(const QString &displayName, const QString &linkName);
    void RegisterViewerFileType(const QString &exePath);
    static bool FileTypeKeyExists(const QString &key);
    void RegisterFileType(const QString &extension, const QString &exePath);

    // --- Installation of the downloaded databases and program files ---
    // (base_installation.cpp, base_backup.cpp). A package is unpacked whole
    // into an emptied scratch folder before the installed copy is archived
    // or replaced; a database that fails keeps its installed copy, its
    // download and its pending flags, and the others still install. The
    // result names the databases by their display names.
    TInstallResult InstallDownloadedBases();
    bool InstallBaseArchive(TRemoteBase &base, int category, int choice);
    // Archives the installed copy when `choice` is 1, leaving it in place;
    // false when that archive cannot be made, and then nothing may be
    // installed over it. `unpackWanted` stays true: the package always goes
    // in.
    bool BackupExistingBase(TRemoteBase &base, int category, const QString &folder, bool &unpackWanted, int choice);
    QString GetCurrentBaseFolder() const { return currentBaseFolder_; }
    // The result names the files of the current product that went in and
    // those left waiting.
    TInstallResult InstallDownloadedFiles();
    // Where the products' installation shows what it does; may be empty.
    void SetStatusTextControl(std::function<void(const QString &)> status) { statusText_ = std::move(status); }

    // --- The universal furniture folder of older installations ---
    // (furniture_folder.cpp)
    void RenameUniversalFurnitureFolder();
    // Every ".pal" file below `path`, links not followed; one that cannot be
    // read or written is passed over.
    void ReplaceInPalFiles(const QString &path, const QString &oldText, const QString &newText);
    // The first occurrence of `oldText` in each line; every other byte stays
    // as it was. Saved through a temporary file only when a line changed.
    void ReplaceInTextFile(const QString &path, const QString &oldText, const QString &newText);

    // --- After a database package was installed (post_processing.cpp) ---
    // The DWX rewrite and the twin's removal, which the database's ini does
    // not enter; they run before the ini goes in. False when a rewritten
    // file's new name did not reach the disk.
    bool AfterBaseInstalled(const TRemoteBase &base);
    // The materials folder of an old tile module, named after the database
    // in its ini: once the ini is in.
    void TidyMaterialsFolder(const TRemoteBase &base);
    bool ConvertDwxFolder(const QString &path);
    void ConvertDwxFile(const QString &path);
    static bool IsOldTileModule(const QString &productFolder);
    void RemoveFdbTwin(const TRemoteBase &base);
    void RemoveMdbTwin(const TRemoteBase &base);
    // Tidies a materials package's folder for an old tile module: the file
    // operations' tidying unless a test replaces it; unset, it is passed over.
    std::function<void(const QString &folder)> FixTileBaseFolder;

private:
    TDownloadManager();
    ~TDownloadManager();

    void ClearStaleReplies();
    TAplikacja *RereadCurrentFiles();
    bool CheckRecordedDownload(TRemoteBase &base, const QString &path, bool &missing) const;
    // The current product's folder, or the program's own.
    QString ProductFolder() const;
    std::optional<QString> InstalledFolder(const TRemoteBase &base) const;
    void ApplyCommandLineSkips();
    // Database installation (base_installation.cpp, base_backup.cpp).
    bool IsBaseWaitingToInstall(TRemoteBase &base);
    bool InstallOneBase(TRemoteBase &base);
    std::optional<QString> BaseTargetFolder(const TRemoteBase &base) const;
    // The installed files the package takes the place of go into
    // `superseded`; they are removed once the package is in.
    bool PrepareInstalledCopy(const TRemoteBase &base, int category, const QString &folder, int choice,
                              QStringList &superseded);
    bool PrepareTileBase(const TRemoteBase &base, const QString &folder, int choice, QStringList &superseded);
    bool ArchiveFolderBase(const QString &folder);
    // A backup that an earlier run made of the same installed copy (its ini
    // unchanged, so the run died or failed before the new ini went in)
    // stands for this run's; true when there is one.
    bool ReuseBackup(const QString &unstamped, const QString &ini);
    // Notes the complete backup, for a later run that finds the install
    // unfinished.
    void NoteBackup(const QString &unstamped, const QString &archive, const QString &ini);
    // The install is complete, or its backup failed: the note goes.
    void DropBackupNote();
    void SendSlotRequest(const QString &url);

    static TDownloadManager *instance_;

    // Download jobs (download_jobs.cpp).
    void StartJob(int32_t mode);
    void DeleteWorker();
    void DownloadBase(TRemoteBase &base, uint32_t &bytesDone);
    std::unique_ptr<TInstallThread> worker_;
    std::function<void()> resumeTimer_;
    std::function<void()> installTimerStarter_;
    std::function<int(const QStringList &)> messageListDialog_;
    std::function<void(const QString &)> statusText_;
    QString currentBaseFolder_;
    // The note of the backup of the database being installed; it goes once
    // the install is complete.
    QString backupNote_;
    ProgressBarView *mainBar_ = nullptr;
    ProgressBarView *secondBar_ = nullptr;

    TServerSettings settings_;
    MyFileOp fileOp_ {true};
    bool showFiles_ = false;
    QStringList messages_;
    std::atomic<bool> slotTaken_ {false};
    std::atomic<bool> jobDone_ {true};
    std::unique_ptr<ShellOps> shellOps_;
};

// Bookkeeping key of the update runs, current user.
inline const QString kBasesInstallKey = QStringLiteral("SOFTWARE\\VELDMARK\\Ruvenna7\\BasesInstall");
