/*
 * Fakes for every part a TUpdateStepMachine is built from, gathered in FakeRun, which builds the
 * machine over them and ticks it. The view, dialogs, process and poster record what the machine
 * asks of them in lists and counters. ScriptedOperations answers the machine's queries from public
 * fields that tests set before or between ticks, and its installs change those fields. Hooks held
 * in std::function fields let a test act from inside a call, for example ending a download when
 * the download window starts. The fakes are declared before the machine, so each is constructed
 * before the machine is given them.
 */
#pragma once

#include "ui/engine_probe.h"
#include "ui/form_timers.h"
#include "ui/process_end.h"
#include "ui/start_form_dialogs.h"
#include "ui/start_form_view.h"
#include "ui/update_operations.h"
#include "ui/update_step_machine.h"
#include "ui/window_message_poster.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace uitest {

// The window's surface, recording what the run asks of it.
class FakeView : public IStartFormView {
public:
    // Read by IsWindowNormal and by ShowBalloon, which records a balloon only while this is false.
    // RestoreFromTray sets both this and visible.
    bool normal = true;
    bool visible = true;
    // Returned by IsNothingToShowVisible; UpdateNothingToShow leaves it unchanged.
    bool nothingToShow = false;
    std::vector<int32_t> downloads;     // job types started
    int downloadButtonClicks = 0;
    int filesTreeBuilds = 0;
    int basesTreeBuilds = 0;
    int banners = 0;
    QStringList balloons;
    bool barVisible = false;
    bool closed = false;
    // The number of ShowFilesLeft calls.
    int filesLeftShown = 0;
    // Texts given to ShowRunProblem, in order.
    QStringList problems;
    // Texts given to ShowRunNotice, in order, with empty texts kept, so a cleared notice shows as
    // an empty last entry.
    QStringList notices;
    int upToDateOffers = 0;   // ShowUpToDateMessage calls
    // Run by StartDownloadWindow, BuildFilesTree and BuildBasesTree when set.
    std::function<void(int32_t)> onDownload;
    std::function<void()> onFilesTree;
    std::function<void()> onBasesTree;

    void SetMainProgressBarVisible(bool on) override { barVisible = on; }
    void SetProgressTextVisible(bool) override {}
    void FillMainProgressBar() override {}
    // No bar is returned, so whatever the machine takes from here is null.
    ProgressBarView *MainProgressBar() override { return nullptr; }
    void SetProgressText(const QString &) override {}
    void SetTrayHint(const QString &) override {}
    void ShowBalloon(const QString &, const QString &message, int) override;
    void StopTrayAnimation() override {}
    void HideTrayIcon() override {}
    void HideFilesIndicator() override {}
    void HideCloseIcadText() override {}
    void BuildFilesTree() override;
    void BuildBasesTree() override;
    void ShowUpdateTree() override {}
    void ShowFilesLeft() override { ++filesLeftShown; }
    void ShowRunProblem(const QString &text) override { problems.append(text); }
    void ShowRunNotice(const QString &text) override { notices.append(text); }
    void UpdateNothingToShow() override {}
    bool IsNothingToShowVisible() const override { return nothingToShow; }
    void ShowBannerPage(bool) override {}
    void StartBanners() override { ++banners; }
    void LockInterface(bool) override {}
    void UnlockInterface(bool) override {}
    // Counts each offer and always answers false.
    bool ShowUpToDateMessage(bool) override
    {
        ++upToDateOffers;
        return false;
    }
    void ShowFinalState() override {}
    bool IsWindowNormal() const override { return normal; }
    bool IsWindowVisible() const override { return visible; }
    void RestoreFromTray() override { normal = visible = true; }
    void BringToFront() override {}
    void CloseMainWindow() override { closed = true; }
    void StartDownloadWindow(int32_t jobType) override;
    void ClickDownloadButton() override { ++downloadButtonClicks; }
};

// Dialogs answered from scripts; a question without a scripted answer takes
// its default button, an agreement without one is accepted. While `busy`
// counts down, questions and agreements find the dialog on screen with
// another question and are not asked.
class FakeDialogs : public IStartFormDialogs {
public:
    // Taken from the front, one entry per question that is asked. A question met while busy takes
    // none.
    std::deque<bool> answers;
    // Taken one per asking until an entry is true. std::deque<bool>(100, false) refuses the first
    // hundred askings.
    std::deque<bool> agreements;
    int busy = 0;
    // Texts of questions met while busy, and "agreement" for an agreement met while busy.
    QStringList notAsked;
    bool accepted = false;              // as the dialog: once accepted, not shown again
    QStringList asked;                  // questions and "agreement", in order
    // Texts given to ShowInfo, in order.
    QStringList infos;
    // Runs inside a question or the agreement, before it is answered.
    std::function<void()> whileOpen;

    void ShowInfo(const QString &text, const QString &) override { infos.append(text); }
    EAnswer AskQuestion(const QString &text, const QString &, bool yesIsDefault) override;
    EAnswer AskAgreement(const QString &, const QString &) override;
    bool IsMessageFormVisible() const override { return false; }
    bool IsDebugDialogVisible() const override { return false; }
    // Recorded in asked as "debug", so its place among the questions can be checked.
    void ShowDebugDialog() override { asked.append(QStringLiteral("debug")); }

private:
    void RunWhileOpen();
    bool Busy(const QString &what);
};

class FakeEngine : public IEngineProbe {
public:
    // The answer IsEngineRunning gives; only tests change it.
    bool running = false;
    bool IsEngineRunning() override { return running; }
};

class FakeTimers : public IFormTimers {
public:
    // Only timers set at least once have an entry.
    std::map<EFormTimer, bool> enabled;
    void SetEnabled(EFormTimer timer, bool on) override { enabled[timer] = on; }
    bool IsEnabled(EFormTimer timer) const override;
};

class FakeProcess : public IProcessEnd {
public:
    // Set by Terminate and by EndRun, and never cleared here.
    bool terminating = false;
    // Codes given to EndProcess. A non-empty list ends TickWhileRunning.
    std::vector<int> exitCodes;
    void Terminate() override { terminating = true; }
    bool IsTerminating() const override { return terminating; }
    void EndProcess(int code) override { exitCodes.push_back(code); }
    // EndRun: the code and the summary, and the application terminates.
    std::vector<int> runEndCodes;
    QStringList summaries;
    void EndRun(int code, const QString &summary) override
    {
        runEndCodes.push_back(code);
        summaries.append(summary);
        terminating = true;
    }
};

class RecordingPoster : public IWindowMessagePoster {
public:
    // Names in the order they were posted, so a test can check the last two.
    QStringList posted;
    void Post(const QString &name) override { posted.append(name); }
};

// The download manager's answers as fields; calls that change something are
// logged by name.
class ScriptedOperations : public IUpdateOperations {
public:
    bool online = true;
    QString clientId;
    // The count FindInstalledProducts returns. Zero together with currentProduct false gives a run
    // without a product.
    int products = 1;
    bool currentProduct = true;
    bool noDelay = false;
    bool filesReady = false;
    bool allDownloaded = false;
    bool missingFiles = false;
    bool filesToUpdate = false;
    bool basesToDownload = false;
    bool anyBaseDownloaded = false;
    // Returned by CheckInstalledBases only while online is true and there is a current product;
    // otherwise that call returns -1.
    int basesCheck = 0;
    bool updatePending = false;
    bool applicationUpdate = false;
    // SetPhase clears it, so a test sets it after the machine enters a phase, as the onDownload
    // hooks do.
    bool downloadOver = false;
    int32_t jobType = 0;
    bool workerRunning = false;
    bool basesJob = false;
    bool workerHeld = false;   // at its pause gate, by whoever
    // Only ClearTreesBuilt changes it here; a test sets it to true.
    bool treesBuilt = false;
    // Read by StatusText and written by SetStatusText.
    QString status;
    QString transferTrouble;
    // Names of the calls that change something, in call order. StartUsageReport adds "usage "
    // followed by the id.
    QStringList calls;
    QString serverProblem;
    // Every line given to LogLine, in order, so summaries and step errors can be found in it.
    QStringList logLines;
    // What the installs report, whatever else they do.
    TInstallResult filesResult;
    TInstallResult basesResult;
    // What the last files job could not bring.
    QStringList downloadFailures;
    // Returned as-is by RequiredBasesNotDownloaded.
    QStringList requiredBasesMissing;
    // Thrown by the install of files when set.
    QString installThrows;
    // Run inside ReadServerSettings and InstallDownloadedFiles, as the
    // event loop turns there.
    std::function<void()> duringServerCheck;
    std::function<void()> duringInstall;

    void OpenProductCheckLog() override {}
    int FindInstalledProducts() override { return products; }
    bool IsOnline() override { return online; }
    QString ClientId() const override { return clientId; }
    void StartUsageReport(const QString &id) override { calls.append(QStringLiteral("usage ") + id); }
    QString StatusText() const override { return status; }
    void SetStatusText(const QString &text) override { status = text; }
    QString TransferTrouble() const override { return transferTrouble; }
    void SetAborted() override { calls.append(QStringLiteral("aborted")); }
    void RequestStop() override { calls.append(QStringLiteral("stop")); }
    bool AreTreesBuilt() const override { return treesBuilt; }
    void ClearTreesBuilt() override { treesBuilt = false; }
    QString ServerProblem() const override { return serverProblem; }
    void LogLine(const QString &line) override { logLines.append(line); }
    // These fixed paths let expected summaries and messages spell them out in full.
    QString ProgramLogPath() const override { return QStringLiteral("/log/RuvLog.txt"); }
    QString ProgramFolder() const override { return QStringLiteral("/program/"); }
    void ReadServerSettings() override;
    bool GetNoDelay() const override { return noDelay; }
    void FinishInstallation() override {}
    bool HasCurrentProduct() const override { return currentProduct; }
    bool HasApplicationUpdate() const override { return applicationUpdate; }
    QStringList DownloadFailures() const override { return downloadFailures; }
    bool CheckFilesReady(bool) override { return filesReady; }
    bool AreAllFilesDownloaded(bool) override { return allDownloaded; }
    bool HasMissingFiles() override { return missingFiles; }
    bool HasFilesToUpdate() override { return filesToUpdate; }
    bool HasBasesToDownload() const override { return basesToDownload; }
    bool IsAnyBaseDownloaded() const override { return anyBaseDownloaded; }
    QStringList RequiredBasesNotDownloaded() const override { return requiredBasesMissing; }
    int CheckInstalledBases() override { return online && currentProduct ? basesCheck : -1; }
    void VerifyBasesToInstall() override {}
    bool IsUpdatePending() const override { return updatePending; }
    void RecordLastUpdate() override { calls.append(QStringLiteral("record last update")); }
    void RemoveBasesToInstall() override { calls.append(QStringLiteral("remove pending bases")); }
    void DeleteLastUpdate() override {}
    void SetProgressBars(ProgressBarView *) override {}
    void ComputeTotals(int32_t) override {}
    TInstallResult InstallDownloadedFiles() override;
    TInstallResult InstallDownloadedBases() override;
    void CancelFileOperations() override { calls.append(QStringLiteral("cancel file operations")); }
    bool IsDownloadOver() const override { return downloadOver; }
    void SetPhase(int32_t) override { downloadOver = false; }
    int32_t JobType() const override { return jobType; }
    bool IsWorkerRunning() const override { return workerRunning; }
    bool IsBasesJobRunning() const override { return basesJob; }
    bool PauseWorker() override;
    void ResumeWorker() override { calls.append(QStringLiteral("resume worker")); }
    void CancelWorker() override;
};

// A machine over the fakes above, as the main window would hold it.
struct FakeRun {
    FakeView view;
    FakeDialogs dialogs;
    FakeEngine engine;
    RecordingPoster poster;
    FakeTimers timers;
    FakeProcess process;
    ScriptedOperations ops;
    // Each FakeRun has its own machine, so a test's local FakeRun and the fixture's run_ share no
    // fakes.
    TUpdateStepMachine machine {TUpdateRunParts {view, dialogs, engine, poster, timers, process, ops}};

    // Ticks while BeginTimer runs, at most `limit` times; the step after
    // each tick.
    std::vector<int> TickWhileRunning(int limit = 100);
    // False until BeginTimer has been set on, since a timer with no entry reads as off.
    bool BeginTimerOn() const { return timers.IsEnabled(EFormTimer::BeginTimer); }
};

} // namespace uitest
