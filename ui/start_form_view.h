// What the run is given (the window's surface, its modal dialogs, the engine check, the poster to
// TFakeForm, the timers, the end of the application or process, the download manager and
// connection module); run_platform.cpp, form_timers.cpp (TFormTimers, the five timers as
// QTimers with their handlers) and manager_update_operations.cpp hold the program's own.
// TManagerUpdateOperations hands the installs to the manager.
#pragma once

#include <QString>

#include <cstdint>

class ProgressBarView;

// What the update run needs of the main window's surface. The main window
// implements it; tests give a recording fake. Main thread only.
class IStartFormView {
public:
    virtual ~IStartFormView() = default;

    // MainProgressBar shown or hidden.
    virtual void SetMainProgressBarVisible(bool visible) = 0;
    // ProgressText shown or hidden.
    virtual void SetProgressTextVisible(bool visible) = 0;
    // MainProgressBar filled to its maximum.
    virtual void FillMainProgressBar() = 0;
    // The bar the download manager drives; may be null.
    virtual ProgressBarView *MainProgressBar() = 0;
    // ProgressText shows `text` (the run's status text).
    virtual void SetProgressText(const QString &text) = 0;
    // The tray icon's hint.
    virtual void SetTrayHint(const QString &text) = 0;
    // A tray balloon; shown only while the tray icon is visible and the window is not normal.
    virtual void ShowBalloon(const QString &title, const QString &message, int timeoutSeconds) = 0;
    // The tray icon back on its first icon, no longer cycling.
    virtual void StopTrayAnimation() = 0;
    virtual void HideTrayIcon() = 0;
    virtual void HideFilesIndicator() = 0;
    virtual void HideCloseIcadText() = 0;

    // The tree of program files (runs the current product's update check).
    virtual void BuildFilesTree() = 0;
    // The tree of databases.
    virtual void BuildBasesTree() = 0;
    // The update tree (tvItems) shown.
    virtual void ShowUpdateTree() = 0;
    // After an installation the files row lists only what is left.
    virtual void ShowFilesLeft() = 0;
    // Why the run cannot go on (no product, no server), in the status text
    // and over the tree in place of the busy indicator.
    virtual void ShowRunProblem(const QString &text) = 0;
    // Why nothing is installed for now (a refused agreement), over the tree
    // in place of the busy indicator; an empty text takes it away.
    virtual void ShowRunNotice(const QString &text) = 0;
    // NothingToShowText visible or hidden by what the trees hold.
    virtual void UpdateNothingToShow() = 0;
    virtual bool IsNothingToShowVisible() const = 0;
    // The banner strip's blank page, once unless forced, only in the normal state.
    virtual void ShowBannerPage(bool force) = 0;
    // The banner manager started on the window's browser and rotation timer.
    virtual void StartBanners() = 0;

    // The busy look; with lockClose the close button too.
    virtual void LockInterface(bool lockClose) = 0;
    // The ready look; with hideCover the cover picture goes.
    virtual void UnlockInterface(bool hideCover) = 0;
    // "Up to date" information when nothing is on offer; true when it was shown.
    virtual bool ShowUpToDateMessage(bool endMessageShown) = 0;
    // The download button's caption and visibility by what waits.
    virtual void ShowFinalState() = 0;

    // The window state is normal (not minimised to the tray).
    virtual bool IsWindowNormal() const = 0;
    virtual bool IsWindowVisible() const = 0;
    // Normal state, shown from the tray, no taskbar button.
    virtual void RestoreFromTray() = 0;
    virtual void BringToFront() = 0;
    // The main window closed and hidden.
    virtual void CloseMainWindow() = 0;
    // The download window starts a job: 0 program files, 1 databases.
    virtual void StartDownloadWindow(int32_t jobType) = 0;
    // The download button's handler (butPobierajClick): downloads or installs what waits.
    virtual void ClickDownloadButton() = 0;
};
