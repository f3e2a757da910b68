#pragma once

#include "install/install_result.h"

#include <QString>

class ProgressBarView;
struct TTreeItem;

// The update tree and the download button as the window shows them. The
// logic changes its rows and then says which; the view never calls back
// while it applies a change.
class IUpdateTreeView {
public:
    virtual ~IUpdateTreeView() = default;

    // Rows were added or removed: show the tree's rows afresh.
    virtual void TreeRebuilt() = 0;
    // The state of one row (check box, texts, choice box) changed.
    virtual void ItemChanged(const TTreeItem &item) = 0;
    virtual void SelectItem(const TTreeItem &item) = 0;
    // Width of a caption in the tree's font, in pixels.
    virtual int TextWidth(const QString &text, bool bold, bool italic) const = 0;
    // The new-releases button over the tree, shown while program files are listed.
    virtual void ShowNewReleasesButton(bool show, const QString &caption) = 0;

    // The download button below the tree.
    virtual void SetButtonCaption(const QString &caption) = 0;
    virtual void SetButtonVisible(bool visible) = 0;
    virtual bool IsButtonVisible() const = 0;
    virtual void SetButtonEnabled(bool enabled) = 0;
    virtual void StartButtonGlow() = 0;
    // Picture and caption centred together on the button.
    virtual void CenterButtonContent() = 0;
};

// What the trees and the download button need from the window that holds
// them: the run's step and flags, the run-state display and the dialogs.
class IUpdateTreeWindow {
public:
    virtual ~IUpdateTreeWindow() = default;

    virtual int UpdateStep() const = 0;
    virtual void SetUpdateStep(int step) = 0;
    virtual void SetStepBusy(bool busy) = 0;
    virtual bool IsBeginTimerEnabled() const = 0;
    virtual bool IsEndMessageShown() const = 0;
    virtual void SetEndMessageShown(bool shown) = 0;
    // What was installed is said in the end box of the step machine's pass,
    // which a download started now hands the run back to.
    virtual void SayInstalledAtThePassEnd() = 0;
    // The display is rebuilt on the next refresh.
    virtual void ClearTreesBuilt() = 0;
    virtual bool IsWindowStateNormal() const = 0;
    virtual bool IsEngineRunning() const = 0;
    // The licence agreement has not been accepted for this product yet.
    virtual bool IsAgreementNeeded() const = 0;
    // True when accepted.
    virtual bool ShowAgreement(const QString &checkBoxText, const QString &title) = 0;
    virtual void ShowInfo(const QString &text, const QString &title) = 0;

    virtual void LockInterface(bool lockClose) = 0;
    virtual void UnlockInterface(bool hideCover) = 0;
    virtual void ShowProgress(bool showText) = 0;
    virtual void RefreshState(bool rebuild) = 0;
    // Shows the main progress bar and starts the timer that moves it.
    virtual void StartProgressDisplay() = 0;
    virtual ProgressBarView *MainProgressBar() = 0;
    // The download manager's installation of what was downloaded; the
    // window adds the result to the run's.
    virtual TInstallResult InstallDownloadedFiles() = 0;
    virtual TInstallResult InstallDownloadedBases() = 0;
    // The download window with a job: 0 program files, 1 databases.
    virtual void StartDownloadWindow(int jobType) = 0;
    virtual void PumpMessages() = 0;
    // The notice to close the drawing engine.
    virtual void ShowCloseEngineText(bool show) = 0;
    // Waits for the engine to close when no engine timer runs already.
    virtual void WaitForEngine() = 0;
    // The new-releases button's page.
    virtual void ShowNewReleases() = 0;
};
