#pragma once

#include "install/install_result.h"

#include <QString>

#include <cstdint>
#include <functional>

class ProgressBarView;

// The download manager and the connection module as the update run uses
// them: what the run asks and starts, and nothing it could do itself. The
// assembled program gives TManagerUpdateOperations; tests may script one.
class IUpdateOperations {
public:
    virtual ~IUpdateOperations() = default;

    // Connection module.
    virtual void OpenProductCheckLog() = 0;
    virtual int FindInstalledProducts() = 0;
    virtual bool IsOnline() = 0;
    virtual QString ClientId() const = 0;
    // The usage report of the run, sent on a thread of its own; not waited for.
    virtual void StartUsageReport(const QString &clientId) = 0;
    virtual QString StatusText() const = 0;
    virtual void SetStatusText(const QString &text) = 0;
    // Why the last transfer brought nothing, as the status said it; empty
    // once bytes flow again.
    virtual QString TransferTrouble() const = 0;
    // The module's aborted flag: the run was given up by the user.
    virtual void SetAborted() = 0;
    // The module's stop flag: transfers end.
    virtual void RequestStop() = 0;
    virtual bool AreTreesBuilt() const = 0;
    // The trees are to be built again.
    virtual void ClearTreesBuilt() = 0;
    // Why the server check got no settings: the update server's address and
    // what went wrong; empty when they came.
    virtual QString ServerProblem() const = 0;
    // A line in the program log, saved at once, and where that log is.
    virtual void LogLine(const QString &line) = 0;
    virtual QString ProgramLogPath() const = 0;
    // The folder the program runs from, where its product is looked for.
    virtual QString ProgramFolder() const = 0;

    // Download manager: the server, finalisation and the current product.
    virtual void ReadServerSettings() = 0;
    virtual bool GetNoDelay() const = 0;
    virtual void FinishInstallation() = 0;
    virtual bool HasCurrentProduct() const = 0;
    virtual bool HasApplicationUpdate() const = 0;
    // What the job just ended could not bring, each "<name> (download:
    // <why>)": the current product's files after a files job, the databases
    // after a databases job.
    virtual QStringList DownloadFailures() const = 0;

    // Readiness checks.
    virtual bool CheckFilesReady(bool attach) = 0;
    virtual bool AreAllFilesDownloaded(bool withRequiredBases) = 0;
    virtual bool HasMissingFiles() = 0;
    virtual bool HasFilesToUpdate() = 0;
    virtual bool HasBasesToDownload() const = 0;
    virtual bool IsAnyBaseDownloaded() const = 0;
    // The required databases not downloaded, which the program files wait for.
    virtual QStringList RequiredBasesNotDownloaded() const = 0;
    virtual int CheckInstalledBases() = 0;
    virtual void VerifyBasesToInstall() = 0;
    virtual bool IsUpdatePending() const = 0;
    virtual void RecordLastUpdate() = 0;
    virtual void RemoveBasesToInstall() = 0;
    virtual void DeleteLastUpdate() = 0;

    // Installation.
    virtual void SetProgressBars(ProgressBarView *mainBar) = 0;
    virtual void ComputeTotals(int32_t jobType) = 0;
    virtual TInstallResult InstallDownloadedFiles() = 0;
    virtual TInstallResult InstallDownloadedBases() = 0;
    // The archive and copy operations under way end early.
    virtual void CancelFileOperations() = 0;

    // Download jobs.
    virtual bool IsDownloadOver() const = 0;
    // 3: idle, the finished job has been taken up.
    virtual void SetPhase(int32_t phase) = 0;
    // 0 program files, 1 databases.
    virtual int32_t JobType() const = 0;
    // A worker exists and has not finished.
    virtual bool IsWorkerRunning() const = 0;
    virtual bool IsBasesJobRunning() const = 0;
    // Held at its pause gate (no thread is suspended); true only when this
    // call held it, so a hold of someone else's is never let go.
    virtual bool PauseWorker() = 0;
    virtual void ResumeWorker() = 0;
    // Cancelled and freed; the download slot goes back to the server.
    virtual void CancelWorker() = 0;
};

// The download manager and the connection module of the process.
class TManagerUpdateOperations : public IUpdateOperations {
public:
    void OpenProductCheckLog() override;
    int FindInstalledProducts() override;
    bool IsOnline() override;
    QString ClientId() const override;
    void StartUsageReport(const QString &clientId) override;
    QString StatusText() const override;
    void SetStatusText(const QString &text) override;
    QString TransferTrouble() const override;
    void SetAborted() override;
    void RequestStop() override;
    bool AreTreesBuilt() const override;
    void ClearTreesBuilt() override;
    QString ServerProblem() const override;
    void LogLine(const QString &line) override;
    QString ProgramLogPath() const override;
    QString ProgramFolder() const override;
    void ReadServerSettings() override;
    bool GetNoDelay() const override;
    void FinishInstallation() override;
    bool HasCurrentProduct() const override;
    bool HasApplicationUpdate() const override;
    QStringList DownloadFailures() const override;
    bool CheckFilesReady(bool attach) override;
    bool AreAllFilesDownloaded(bool withRequiredBases) override;
    bool HasMissingFiles() override;
    bool HasFilesToUpdate() override;
    bool HasBasesToDownload() const override;
    bool IsAnyBaseDownloaded() const override;
    QStringList RequiredBasesNotDownloaded() const override;
    int CheckInstalledBases() override;
    void VerifyBasesToInstall() override;
    bool IsUpdatePending() const override;
    void RecordLastUpdate() override;
    void RemoveBasesToInstall() override;
    void DeleteLastUpdate() override;
    void SetProgressBars(ProgressBarView *mainBar) override;
    void ComputeTotals(int32_t jobType) override;
    TInstallResult InstallDownloadedFiles() override;
    TInstallResult InstallDownloadedBases() override;
    void CancelFileOperations() override;
    bool IsDownloadOver() const override;
    void SetPhase(int32_t phase) override;
    int32_t JobType() const override;
    bool IsWorkerRunning() const override;
    bool IsBasesJobRunning() const override;
    bool PauseWorker() override;
    void ResumeWorker() override;
    void CancelWorker() override;
};
