#pragma once

#include "ui/engine_probe.h"
#include "ui/form_timers.h"
#include "ui/process_end.h"
#include "ui/start_form_dialogs.h"
#include "ui/start_form_view.h"
#include "ui/update_step_machine.h"
#include "ui/update_tree.h"
#include "ui/update_tree_view.h"
#include "ui/window/busy_spinner.h"
#include "ui/window/tray_icon.h"
#include "ui/window_message_poster.h"
#include "install/forms/widget_progress_bar.h"
#include "platform/window_messages.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class IUpdateOperations;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QSocketNotifier;
class QToolButton;
class IBannerBrowser;
class TBannerWindow;
class TBusyCover;
class TDowlnoadForm;
class TDownloadButton;
class TUpdateStepMachine;
class TUpdateTreeWidget;

// The message a technician posts to the window: 'A' turns the message list
// on for the options button, 'Q' asks for the debug options dialog.
inline constexpr platform::WindowMessage kPrivateMessage = 45102;
// Windows' WM_CLOSE: another program asks the window to close.
inline constexpr platform::WindowMessage kCloseMessage = 0x0010;

// What the window works with besides its own widgets; all outlive it.
struct TFormStartParts {
    IUpdateOperations &operations;
    IStartFormDialogs &dialogs;
    // The licence agreement has not been accepted yet.
    std::function<bool()> agreementNeeded;
};

// The program's main window: the banner strip, the update tree with the
// download button, the progress bar with the run's status text, the tray
// icon, and the timers that drive one update run. It owns the step machine
// and is the surface the machine and the tree logic work on. Main thread only.
class TFormStart : public QWidget,
                   public IStartFormView,
                   public IStartFormDialogs,
                   public IUpdateTreeWindow {
public:
    static constexpr int kWidth = 851;
    static constexpr int kHeight = 653;

    explicit TFormStart(const TFormStartParts &parts, QWidget *parent = nullptr);
    ~TFormStart() override;

    // Once, before the event loop: the window or the tray by the silent
    // switch, the texts, the machine's first state and its timer going.
    void StartUp();
    void ApplyTexts();
    // A message posted to the window's socket ("message wParam lParam").
    void WndProc(platform::WindowMessage message, uintptr_t wParam);

    void SetDownloadWindow(TDowlnoadForm *form) { downloadWindow_ = form; }
    // Nobody can see the window: the run ends by itself (before StartUp).
    void SetUnattended(bool unattended);

    // Buttons and links.
    void AktualnosciButtonClick();
    void Button3Click();
    void butOptionsWindowClick();
    void TrProxyOptionsClick();
    void ProgressBarTimerTimer();
    // The status line drawn now with what the transfers last said: a
    // question about a download is shown with it, not with what the status
    // line said before the progress timer's next tick.
    void ShowStatusBeforeQuestion();
    // The tray and the minimise button.
    void TrayIconDblClick();
    void actShowMainWindowExecute();
    void Pokaokno2Click();
    // Another program or a stop signal asks the run to end: no question.
    void CloseFromOutside(ECloseRequest request = ECloseRequest::Unasked);
    // Opens an address outside the program; by default the desktop's browser.
    std::function<void(const QString &url)> OpenAddress;
    // Whether the banner strip may start its browser; by default not as root.
    std::function<bool()> CanStartBrowser;
    // The banner strip's module; by default beside the program.
    QString BrowserModule;

    TUpdateStepMachine &Machine() { return *machine_; }
    TUpdateTree &Tree() { return *tree_; }
    TFormTimers &Timers() { return timers_; }
    TTrayIcon &Tray() { return tray_; }
    bool MessagesMode() const { return FMessagesMode; }

    // IStartFormView.
    void SetMainProgressBarVisible(bool visible) override;
    void SetProgressTextVisible(bool visible) override;
    void FillMainProgressBar() override;
    ProgressBarView *MainProgressBar() override { return mainBar_.get(); }
    void SetProgressText(const QString &text) override;
    void SetTrayHint(const QString &text) override { tray_.SetHint(text); }
    void ShowBalloon(const QString &title, const QString &message, int timeoutSeconds) override;
    void StopTrayAnimation() override { tray_.SetCycleIcons(false); }
    void HideTrayIcon() override { tray_.SetIconVisible(false); }
    void HideFilesIndicator() override;
    void HideCloseIcadText() override;
    void BuildFilesTree() override { tree_->BuildFilesTree(); }
    void BuildBasesTree() override { tree_->BuildBasesTree(); }
    void ShowUpdateTree() override;
    void ShowFilesLeft() override { tree_->ShowFilesLeft(); }
    void ShowRunProblem(const QString &text) override;
    void ShowRunNotice(const QString &text) override;
    void UpdateNothingToShow() override;
    bool IsNothingToShowVisible() const override;
    void ShowBannerPage(bool force) override;
    void StartBanners() override;
    void LockInterface(bool lockClose) override;
    void UnlockInterface(bool hideCover) override;
    bool ShowUpToDateMessage(bool endMessageShown) override;
    void ShowFinalState() override { tree_->ShowFinalState(); }
    bool IsWindowNormal() const override;
    bool IsWindowVisible() const override { return isVisible(); }
    void RestoreFromTray() override;
    void BringToFront() override;
    void CloseMainWindow() override;
    void StartDownloadWindow(int32_t jobType) override;
    void ClickDownloadButton() override { tree_->butPobierajClick(); }

    // IStartFormDialogs: the dialogs the window was given.
    void ShowInfo(const QString &text, const QString &title) override { dialogs_.ShowInfo(text, title); }
    EAnswer AskQuestion(const QString &text, const QString &title, bool yesIsDefault) override
    {
        return dialogs_.AskQuestion(text, title, yesIsDefault);
    }
    EAnswer AskAgreement(const QString &checkBoxText, const QString &title) override
    {
        return dialogs_.AskAgreement(checkBoxText, title);
    }
    // IUpdateTreeWindow: the download button goes on only after an acceptance.
    bool ShowAgreement(const QString &checkBoxText, const QString &title) override
    {
        return dialogs_.AskAgreement(checkBoxText, title) == EAnswer::Yes;
    }
    bool IsMessageFormVisible() const override { return dialogs_.IsMessageFormVisible(); }
    bool IsDebugDialogVisible() const override { return dialogs_.IsDebugDialogVisible(); }
    void ShowDebugDialog() override { dialogs_.ShowDebugDialog(); }

    // IUpdateTreeWindow.
    int UpdateStep() const override;
    void SetUpdateStep(int step) override;
    void SetStepBusy(bool busy) override;
    bool IsBeginTimerEnabled() const override { return timers_.IsEnabled(EFormTimer::BeginTimer); }
    bool IsEndMessageShown() const override;
    void SetEndMessageShown(bool shown) override;
    void SayInstalledAtThePassEnd() override;
    void ClearTreesBuilt() override;
    bool IsWindowStateNormal() const override { return IsWindowNormal(); }
    bool IsEngineRunning() const override { return engine_->IsEngineRunning(); }
    bool IsAgreementNeeded() const override { return agreementNeeded_ && agreementNeeded_(); }
    void ShowProgress(bool showText) override;
    void RefreshState(bool rebuild) override;
    void StartProgressDisplay() override;
    TInstallResult InstallDownloadedFiles() override;
    TInstallResult InstallDownloadedBases() override;
    void PumpMessages() override;
    void ShowCloseEngineText(bool show) override;
    void WaitForEngine() override;
    void ShowNewReleases() override { Button3Click(); }

    // The controls the run and the tests look at.
    QWidget *TopBar;
    QLabel *WindowTitle;
    QToolButton *butMinimizeWindow;
    QToolButton *butCloseWindow;
    QLabel *ImageTopVM;
    QGroupBox *gbBanery;
    // Made when the strip is first shown; never where it may not start or
    // its module cannot be loaded.
    IBannerBrowser *CppWebBrowserBanery = nullptr;
    QLabel *TempImagePanel;
    QGroupBox *gbAktualizacje;
    TUpdateTreeWidget *tvItems;
    QLabel *NothingToShowText;
    // Why the run cannot go on; hidden while it can.
    QLabel *RunProblemText;
    TBusyCover *CoverImage;
    TBusySpinner *FilesIndicator;
    QProgressBar *MainProgressBarWidget;
    QLabel *ProgressText;
    QLabel *CloseIcadText;
    TDownloadButton *butPobieraj;
    QPushButton *butAnuluj;
    QPushButton *ActButton;
    QToolButton *butOptionsWindow;
    QTimer AdvertTimer;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The status line and the tray's hint say the status text.
    void ShowStatus();
    void BuildTitleBar();
    void BuildMiddle();
    void FitIntoScreen();
    void FollowDefaultButton();
    void FocusDefaultButton();
    void GiveDefaultFocus();
    void BuildBannerStrip();
    void BuildUpdatesGroup();
    void BuildBottomBar();
    void ConnectTimers();
    void ConnectTray();
    void HideIntoTray();
    void ListenForMessages();
    void ReadMessages();
    void DocumentComplete();
    bool BrowserAllowed();
    IBannerBrowser *BannerBrowser();
    void DoWithoutBrowser(const QString &reason);
    void OpenTextAddress(int number);

    IUpdateOperations &ops_;
    IStartFormDialogs &dialogs_;
    std::function<bool()> agreementNeeded_;
    TProcessEngineProbe processEngine_;
    IEngineProbe *engine_ = &processEngine_;
    TFakeFormPoster poster_;
    TApplicationProcessEnd process_;
    TFormTimers timers_;
    TTrayIcon tray_;
    // Made once the widgets they work on exist.
    std::unique_ptr<TWidgetProgressBar> mainBar_;
    std::unique_ptr<TUpdateTree> tree_;
    std::unique_ptr<TUpdateStepMachine> machine_;
    TDowlnoadForm *downloadWindow_ = nullptr;
    std::unique_ptr<platform::WindowMessageListener> listener_;
    // The strip's browser's own window, which holds it; made with it.
    std::unique_ptr<TBannerWindow> bannerWindow_;
    QSocketNotifier *messageNotifier_ = nullptr;
    bool FMessagesMode = false;
    // The close routine closes the window: the close is let through.
    bool closingItself_ = false;
    bool FBannerPageShown = false;
    // The trees, once built, hold nothing on offer (NothingToShowText's
    // state, also while a run problem keeps it hidden).
    bool nothingOnOffer_ = false;
    // The part between the title bar and the buttons, scrolled on a screen
    // smaller than the window's design.
    QScrollArea *middle_ = nullptr;
    QVBoxLayout *middleLayout_ = nullptr;
    // A dialog has closed: the download button takes the focus once it can
    // be pressed, unless the user moves the focus first.
    bool defaultFocusPending_ = false;
    bool givingFocus_ = false;
    // Watches the application's focus; cut in the destructor, before the
    // widgets' own teardown moves the focus while this part is gone.
    QMetaObject::Connection focusWatch_;
    bool browserAsked_ = false;
    bool browserAllowed_ = false;
};

// The main window of the run, made by the main routine; null before and after.
extern TFormStart *FormStart;
