// The main window going into the tray and coming back from it.
#include "ui/mainwindow/start_form.h"

#include "ui/update_operations.h"
#include "ui/update_step_machine.h"

#include <QHideEvent>

void TFormStart::ConnectTray()
{
    tray_.OnShowWindow = [this] { actShowMainWindowExecute(); };
    tray_.OnDoubleClick = [this] { TrayIconDblClick(); };
    tray_.OnProxyOptions = [this] { TrProxyOptionsClick(); };
    tray_.OnExit = [this] { Pokaokno2Click(); };
}

// A desktop without a system tray could never give a hidden window back, so
// there the window is only minimised, and the design programs, which are told
// of a window in the tray, are told nothing.
void TFormStart::HideIntoTray()
{
    if (!tray_.TrayAvailable()) {
        showMinimized();
        return;
    }
    hide();
    machine_->PostShowMessage();
}

// Also the minimise button's handler.
void TFormStart::TrayIconDblClick()
{
    if (IsWindowNormal()) {
        HideIntoTray();
        return;
    }
    RestoreFromTray();
    // A run still starting, or trees already on screen, need no refresh.
    if (timers_.IsEnabled(EFormTimer::BeginTimer) || ops_.AreTreesBuilt())
        return;
    machine_->RefreshState(tree_->FTreePhase != 2);
    ShowBannerPage(false);
}

void TFormStart::actShowMainWindowExecute()
{
    if (IsWindowNormal()) {
        HideIntoTray();
        return;
    }
    RestoreFromTray();
    machine_->RefreshState(tree_->FTreePhase != 2);
}

// The menu's exit leaves at once, without the close routine's questions,
// and leaves a running worker to the end of the run.
void TFormStart::Pokaokno2Click()
{
    machine_->CloseProgram(ECloseRequest::Unasked);
}

// A hidden window shows its tray icon, by which it comes back. A window
// hidden because the program ends shows none: the icon would only flash.
void TFormStart::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || closingItself_ || process_.IsTerminating())
        return;
    tray_.SetIconVisible(!isVisible());
    if (tray_.IconVisible())
        tray_.SetEnabled(true);
}
