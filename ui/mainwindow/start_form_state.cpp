// The run-state display of the main window and what the update run and the
// update tree ask of it.
#include "ui/mainwindow/start_form.h"

#include "connection/ruv_dm.h"
#include "environment/my_setup.h"
#include "install/download_manager.h"
#include "install/forms/dowlnoad_form.h"
#include "products/aplikacja.h"
#include "ui/advert_manager.h"
#include "ui/forms/form_proxy_options.h"
#include "ui/update_operations.h"
#include "ui/update_step_machine.h"
#include "ui/user_caption.h"
#include "ui/window/banner_browser.h"
#include "ui/window/banner_window.h"
#include "ui/window/busy_cover.h"
#include "ui/window/download_button.h"
#include "ui/window/show_baloon.h"
#include "ui/window/update_tree_widget.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QUrl>

#include <exception>

void TFormStart::SetMainProgressBarVisible(bool visible)
{
    MainProgressBarWidget->setVisible(visible);
}

void TFormStart::SetProgressTextVisible(bool visible)
{
    ProgressText->setVisible(visible);
}

void TFormStart::FillMainProgressBar()
{
    mainBar_->SetValue(mainBar_->Maximum());
}

void TFormStart::SetProgressText(const QString &text)
{
    ProgressText->setText(text);
}

// The balloon frees itself; one that could not be shown stays with the window.
void TFormStart::ShowBalloon(const QString &title, const QString &message, int timeoutSeconds)
{
    auto *balloon = new TShowBaloon(title, message, QSystemTrayIcon::Information, uint8_t(timeoutSeconds), {});
    if (!balloon->FTrayIcon)
        balloon->setParent(this);
}

void TFormStart::HideFilesIndicator()
{
    FilesIndicator->hide();
}

void TFormStart::HideCloseIcadText()
{
    CloseIcadText->hide();
}

void TFormStart::ShowUpdateTree()
{
    tvItems->show();
}

// The spinner would say the run is still busy.
void TFormStart::ShowRunProblem(const QString &text)
{
    ProgressText->setText(text);
    if (!machine_->FRunProblem.isEmpty())
        NothingToShowText->hide();
    RunProblemText->setText(text);
    RunProblemText->show();
    FilesIndicator->hide();
}

void TFormStart::ShowRunNotice(const QString &text)
{
    if (text.isEmpty()) {
        RunProblemText->hide();
        return;
    }
    ShowRunProblem(text);
}

void TFormStart::SetUnattended(bool unattended)
{
    machine_->FUnattended = unattended;
}

void TFormStart::UpdateNothingToShow()
{
    if (tree_->FTreePhase != 2)
        return;
    bool anyShown = false;
    for (const TTreeItem *item : {tree_->FilesRoot(), tree_->BasesRoot(), tree_->EnvironmentItem()})
        anyShown = anyShown || (item && item->Visible);
    nothingOnOffer_ = !anyShown;
    // A run that could not ask its server does not know that nothing is
    // newer: only its reason stands.
    NothingToShowText->setVisible(nothingOnOffer_ && machine_->FRunProblem.isEmpty());
}

bool TFormStart::IsNothingToShowVisible() const
{
    return nothingOnOffer_;
}

void TFormStart::ShowBannerPage(bool force)
{
    if ((!force && FBannerPageShown) || !IsWindowNormal())
        return;
    if (IBannerBrowser *browser = BannerBrowser()) {
        TAdvertManager::GetInstance()->SetView(browser);
        browser->ShowBlank();
    }
    FBannerPageShown = true;
}

// The banners are fetched only for a strip that can show them.
void TFormStart::StartBanners()
{
    if (!BrowserAllowed())
        return;
    TAdvertManager::GetInstance()->Start(CppWebBrowserBanery, &AdvertTimer);
}

void TFormStart::DocumentComplete()
{
    TempImagePanel->hide();
    if (bannerWindow_)
        bannerWindow_->Uncover();
    if (AdvertTimer.isActive())
        return;
    TAdvertManager *adverts = TAdvertManager::GetInstance();
    if (adverts->IsPageShown())
        AdvertTimer.start();
    else
        adverts->ShowBlankPage();
}

void TFormStart::LockInterface(bool lockClose)
{
    butPobieraj->setEnabled(false);
    // Over the rows' own widgets, made since it was last shown.
    CoverImage->raise();
    CoverImage->show();
    // Once the run cannot go on, nothing is being waited for.
    if (RunProblemText->isHidden())
        FilesIndicator->show();
    // The close button stays: the close routine asks what closing costs at
    // every step, as the Exit button and the window manager's close do.
    if (lockClose)
        CloseIcadText->setEnabled(false);
    tree_->SetBaseItemsEnabled(false);
}

void TFormStart::UnlockInterface(bool hideCover)
{
    if (machine_->FUpdateStep == EUpdateStep::Idle)
        tree_->UpdateDownloadButtonEnabled();
    if (!butPobieraj->IsGlowing())
        butPobieraj->StartGlow();
    if (hideCover || engine_->IsEngineRunning())
        CoverImage->hide();
    CloseIcadText->setEnabled(true);
    FilesIndicator->hide();
    tree_->SetBaseItemsEnabled(true);
}

bool TFormStart::ShowUpToDateMessage(bool endMessageShown)
{
    if (!IsWindowNormal())
        return false;
    if (const TTreeItem *files = tree_->FilesRoot(); files && files->Visible) {
        const TAplikacja *product = TDownloadManager::GetInstance()->GetCurrentApplication();
        if (!product || !product->FilesToUpdate.empty())
            return false;
    }
    const TTreeItem *bases = tree_->BasesRoot();
    const TTreeItem *environment = tree_->EnvironmentItem();
    if ((bases && bases->Visible) || (environment && environment->Visible) || endMessageShown)
        return false;
    repaint();
    QCoreApplication::processEvents();
    dialogs_.ShowInfo(UserCaption(135, QStringLiteral("Masz aktualną wersję programu!")),
                      UserCaption(0, QStringLiteral("Quillon")));
    return true;
}

bool TFormStart::IsWindowNormal() const
{
    return isVisible() && !isMinimized();
}

// A balloon of the run while it was away would stand over the window.
void TFormStart::RestoreFromTray()
{
    tray_.TakeBalloonDown();
    showNormal();
}

void TFormStart::BringToFront()
{
    showNormal();
    raise();
    activateWindow();
}

void TFormStart::CloseMainWindow()
{
    closingItself_ = true;
    close();
    hide();
}

void TFormStart::StartDownloadWindow(int32_t jobType)
{
    if (downloadWindow_)
        downloadWindow_->Start(jobType);
}

int TFormStart::UpdateStep() const
{
    return int(machine_->FUpdateStep);
}

void TFormStart::SetUpdateStep(int step)
{
    machine_->FUpdateStep = EUpdateStep(step);
}

void TFormStart::SetStepBusy(bool busy)
{
    machine_->FStepBusy = busy;
}

bool TFormStart::IsEndMessageShown() const
{
    return machine_->FEndMessageShown;
}

void TFormStart::SetEndMessageShown(bool shown)
{
    machine_->FEndMessageShown = shown;
}

void TFormStart::SayInstalledAtThePassEnd()
{
    machine_->FSomethingInstalled = true;
}

void TFormStart::ClearTreesBuilt()
{
    machine_->FTreesBuilt = false;
}

void TFormStart::ShowProgress(bool showText)
{
    machine_->ShowProgress(showText);
}

void TFormStart::RefreshState(bool rebuild)
{
    machine_->RefreshState(rebuild);
}

void TFormStart::StartProgressDisplay()
{
    MainProgressBarWidget->show();
    timers_.SetEnabled(EFormTimer::ProgressBarTimer, true);
}

TInstallResult TFormStart::InstallDownloadedFiles()
{
    const TInstallResult result = ops_.InstallDownloadedFiles();
    machine_->AddInstallResult(result);
    return result;
}

TInstallResult TFormStart::InstallDownloadedBases()
{
    const TInstallResult result = ops_.InstallDownloadedBases();
    machine_->AddInstallResult(result);
    return result;
}

void TFormStart::PumpMessages()
{
    QCoreApplication::processEvents();
}

void TFormStart::ShowCloseEngineText(bool show)
{
    CloseIcadText->setVisible(show);
}

void TFormStart::WaitForEngine()
{
    if (timers_.IsEnabled(EFormTimer::IcadRunTimer) || timers_.IsEnabled(EFormTimer::TimerCheckAccess))
        return;
    timers_.SetEnabled(Setup.Silent ? EFormTimer::TimerCheckAccess : EFormTimer::IcadRunTimer, true);
}

// The worker writes the percent and the status text without a lock; a torn
// value shows for one tick only.
void TFormStart::ProgressBarTimerTimer()
{
    TDownloadManager *manager = TDownloadManager::GetInstance();
    if (manager->IsPacking())
        return;
    try {
        manager->UpdateProgress(false);
    } catch (const std::exception &) {
        // The bar keeps its last value.
    }
    // Through the bar's view: the widget itself counts on a finer scale.
    if ((!ops_.IsDownloadOver() || manager->IsUnpacking()) && RuvDM)
        mainBar_->SetValue(RuvDM->TotalPercent.load());
    if (mainBar_->Value() > mainBar_->Maximum())
        mainBar_->SetValue(mainBar_->Maximum());
    ShowStatus();
    QCoreApplication::processEvents();
}

void TFormStart::ShowStatus()
{
    const QString status = ops_.StatusText();
    if (tray_.Hint() != status)
        tray_.SetHint(status);
    ProgressText->setText(status);
}

// Drawn at once: the dialog's own event loop would draw the line only after
// the dialog is on the screen.
void TFormStart::ShowStatusBeforeQuestion()
{
    ShowStatus();
    ProgressText->repaint();
}

void TFormStart::OpenTextAddress(int number)
{
    if (TLUM && OpenAddress)
        OpenAddress(TLUM->GetText(number));
}

void TFormStart::AktualnosciButtonClick()
{
    if (ops_.IsOnline())
        OpenTextAddress(171);
}

void TFormStart::Button3Click()
{
    OpenTextAddress(172);
}

void TFormStart::butOptionsWindowClick()
{
    if (FMessagesMode)
        TDownloadManager::GetInstance()->ShowMessages();
    else
        TrProxyOptionsClick();
}

void TFormStart::TrProxyOptionsClick()
{
    if (FormProxyOptions && RuvDM)
        FormProxyOptions->Edit(RuvDM->Proxy());
}
