/*
 * Declares the doubles that the update-tree tests drive. FakeTreeWindow stands in for the window
 * and its main progress bar. It returns flags that a test sets beforehand, and it logs each action
 * the tree asks for as a short string, in order, in `calls`. UpdateTreeFixture owns one such
 * window and the product whose offers a test adds before building a tree. A test then reads back
 * the flags, the log and the recorded database choice.
 */
#pragma once

#include "connection/remote_base.h"
#include "install/progress_bar_view.h"
#include "tests/install/download_manager_fixture.h"
#include "ui/update_tree_view.h"

#include <QStringList>

#include <functional>
#include <memory>

// Only a shared_ptr of it is held here, so the declaration is enough.
class TAplikacja;

namespace uitest {

// The window around the update tree: its flags are the test's to set, and
// what the tree asks of it is written down in order.
class FakeTreeWindow : public IUpdateTreeWindow, public ProgressBarView {
public:
    // The tests treat 14 as idle: the download button is enabled only there, and an install
    // returns to it.
    int step = 14;
    bool beginTimer = false;
    bool endMessageShown = false;
    bool installedSaidAtThePassEnd = false;
    bool normal = true;
    bool engineRuns = false;
    bool agreementNeeded = true;
    bool acceptAgreement = true;
    // Bools are logged as 1 or 0, as in "busy 1".
    QStringList calls;
    // Optional; it runs after the call has been logged and is empty by default.
    std::function<void(int)> startDownloadWindow;

    int UpdateStep() const override { return step; }
    void SetUpdateStep(int value) override { step = value; calls << QStringLiteral("step %1").arg(value); }
    void SetStepBusy(bool busy) override { calls << QStringLiteral("busy %1").arg(busy); }
    bool IsBeginTimerEnabled() const override { return beginTimer; }
    bool IsEndMessageShown() const override { return endMessageShown; }
    void SetEndMessageShown(bool shown) override { endMessageShown = shown; }
    void SayInstalledAtThePassEnd() override { installedSaidAtThePassEnd = true; }
    void ClearTreesBuilt() override { calls << QStringLiteral("clear trees"); }
    bool IsWindowStateNormal() const override { return normal; }
    bool IsEngineRunning() const override { return engineRuns; }
    bool IsAgreementNeeded() const override { return agreementNeeded; }
    bool ShowAgreement(const QString &checkBoxText, const QString &) override
    {
        calls << QStringLiteral("agreement ") + checkBoxText;
        return acceptAgreement;
    }
    void ShowInfo(const QString &text, const QString &) override { calls << QStringLiteral("info ") + text; }
    void LockInterface(bool lockClose) override { calls << QStringLiteral("lock %1").arg(lockClose); }
    void UnlockInterface(bool hideCover) override { calls << QStringLiteral("unlock %1").arg(hideCover); }
    // Not logged, so it never appears in an expected call list; the same holds for PumpMessages.
    void ShowProgress(bool) override {}
    void RefreshState(bool rebuild) override { calls << QStringLiteral("refresh %1").arg(rebuild); }
    void StartProgressDisplay() override { calls << QStringLiteral("progress"); }
    // The fake is its own progress bar, fixed at 0 within 0 to 100, and it ignores its setters.
    ProgressBarView *MainProgressBar() override { return this; }
    // The results the installs report, as scripted.
    TInstallResult filesResult;
    TInstallResult basesResult;
    TInstallResult InstallDownloadedFiles() override
    {
        calls << QStringLiteral("install files");
        return filesResult;
    }
    TInstallResult InstallDownloadedBases() override
    {
        calls << QStringLiteral("install bases");
        return basesResult;
    }
    void StartDownloadWindow(int jobType) override
    {
        calls << QStringLiteral("download %1").arg(jobType);
        if (startDownloadWindow)
            startDownloadWindow(jobType);
    }
    void PumpMessages() override {}
    // Only showing the text is logged, so hiding it leaves no entry.
    void ShowCloseEngineText(bool show) override
    {
        if (show)
            calls << QStringLiteral("close the engine");
    }
    void WaitForEngine() override { calls << QStringLiteral("wait for engine"); }
    void ShowNewReleases() override { calls << QStringLiteral("new releases"); }

    double Value() const override { return 0; }
    double Minimum() const override { return 0; }
    double Maximum() const override { return 100; }
    void SetValue(double) override {}
    void SetRange(double, double) override {}
};

// A product in the updater's folder, with program files and databases on
// offer from the test server.
class UpdateTreeFixture : public installtest::DownloadManagerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Both the local and the remote size of the file are set to remoteSize.
    void AddFile(const QString &name, int32_t remoteSize);
    // A database dated `date`; with `installedDate` its older copy lies in
    // the product folder.
    TRemoteBase &AddBase(int id, const QString &name, const QString &date, const QString &installedDate = {});
    // The entry of this program in the record of chosen databases.
    QString RecordedChoice() const { return manager_->LoadBasesToInstall(); }

    // Shared with the download manager's product list, so the files added here are the ones the
    // tree sees.
    std::shared_ptr<TAplikacja> product_;
    // Its log runs on across calls within a test until the test clears it.
    FakeTreeWindow window_;

private:
    // The value the global had before SetUp; TearDown puts it back.
    QString oldSaveBases_;
};

} // namespace uitest
