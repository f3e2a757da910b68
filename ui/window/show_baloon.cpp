/*
 * Shows a self-freeing balloon on the registered tray icon and ties its life to the tray's two
 * balloon hooks. SetMainForm must be called first, or every balloon stays unshown. Show replaces
 * the tray's hooks with this balloon's own and freezes the icon animation. A click or a time-out
 * then leads through End, which deletes the balloon; the destructor clears the hooks and restores
 * the animation.
 */
#include "ui/window/show_baloon.h"

#include "ui/window/tray_icon.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget> mainForm;
QPointer<TTrayIcon> mainTrayIcon;

bool IsWindowAway(const QWidget &window)
{
    return window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized);
}

} // namespace

void TShowBaloon::SetMainForm(QWidget *form, TTrayIcon *trayIcon)
{
    mainForm = form;
    mainTrayIcon = trayIcon;
}

TShowBaloon::TShowBaloon(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon,
                         uint8_t timeoutSeconds, Callback onClick)
    : QObject(QCoreApplication::instance()), FOnClick(std::move(onClick))
{
    // Shown only while the tray icon is on screen and the window is minimised or maximised;
    // otherwise the balloon just waits under the application object.
    if (mainForm && mainTrayIcon && mainTrayIcon->IconVisible() && IsWindowAway(*mainForm))
        Show(*mainTrayIcon, title, text, icon, timeoutSeconds);
}

void TShowBaloon::Show(TTrayIcon &tray, const QString &title, const QString &text,
                       QSystemTrayIcon::MessageIcon icon, uint8_t timeoutSeconds)
{
    FTrayIcon = &tray;
    // A balloon still up goes first.
    if (const auto previous = tray.OnBalloonHintTimeout) {
        previous(this);
        tray.HideBalloonHint();
    }
    tray.OnBalloonHintClick = [this](QObject *sender) { HintClicked(sender); };
    tray.OnBalloonHintTimeout = [this](QObject *sender) { HintTimedOut(sender); };
    tray.ShowBalloonHint(title, text, icon, timeoutSeconds);
    tray.Refresh();
    // An animated icon stands still while the balloon is up.
    FSavedCycleIcons = tray.CycleIcons();
    tray.SetCycleIcons(false);
}

TShowBaloon::~TShowBaloon()
{
    if (!FTrayIcon)
        return;
    // Cleared so the tray never calls into a freed balloon.
    FTrayIcon->OnBalloonHintTimeout = nullptr;
    FTrayIcon->OnBalloonHintClick = nullptr;
    if (FOnDestroy)
        FOnDestroy(this);
    FTrayIcon->SetCycleIcons(FSavedCycleIcons);
}

void TShowBaloon::HintClicked(QObject *sender)
{
    End(FOnClick, sender);
}

void TShowBaloon::HintTimedOut(QObject *sender)
{
    End(FOnTimeout, sender);
}

// The balloon is freed before its callback runs.
void TShowBaloon::End(Callback after, QObject *sender)
{
    // after is a by-value copy, so it survives the delete.
    delete this;
    if (after)
        after(sender);
}
