/*
 * Wraps a Qt tray icon with a context menu, an animated picture and balloons that can time out.
 * Each user action reaches the program only through the std::function hooks, each called through
 * Call, so an unset hook does nothing. A balloon counts as up while BalloonTimer runs; a click,
 * the timer or TakeBalloonDown stops it and then calls the matching hook once. The picture is
 * loaded lazily by EnsurePicture.
 */
#include "ui/window/tray_icon.h"

#include "ui/user_caption.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>

namespace {

// A handler may free what holds it; a copy lives through the call.
void Call(const std::function<void(QObject *)> &handler, QObject *sender)
{
    // The copy matters when the handler deletes a balloon whose destructor resets this very hook
    // mid-call.
    if (const auto copy = handler)
        copy(sender);
}

void Call(const std::function<void()> &handler)
{
    if (const auto copy = handler)
        copy();
}

} // namespace

// The menu has no parent; the destructor deletes it.
TTrayIcon::TTrayIcon(QObject *parent) : QObject(parent), PMTray(new QMenu)
{
    BalloonTimer.setSingleShot(true);
    cycleTimer_.setInterval(500);
    BuildMenu();
    connect(&BalloonTimer, &QTimer::timeout, this, [this] { BalloonTimerTimer(); });
    connect(&cycleTimer_, &QTimer::timeout, this, [this] { NextPicture(); });
    connect(&Icon, &QSystemTrayIcon::messageClicked, this, [this] { BalloonClicked(); });
    connect(&Icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click while disabled is dropped.
        if (reason == QSystemTrayIcon::DoubleClick && enabled_)
            Call(OnDoubleClick);
    });
}

TTrayIcon::~TTrayIcon()
{
    delete PMTray;
}

void TTrayIcon::BuildMenu()
{
    Pokaokno1 = PMTray->addAction(UserCaption(100, QStringLiteral("Pokaż okno")));
    PMTray->addSeparator();
    TrProxyOptions = PMTray->addAction(UserCaption(19, QStringLiteral("Opcje proxy")));
    PMTray->addSeparator();
    Pokaokno2 = PMTray->addAction(UserCaption(4, QStringLiteral("Zakończ")));
    connect(Pokaokno1, &QAction::triggered, this, [this] { Call(OnShowWindow); });
    connect(TrProxyOptions, &QAction::triggered, this, [this] { Call(OnProxyOptions); });
    connect(Pokaokno2, &QAction::triggered, this, [this] { Call(OnExit); });
    Icon.setContextMenu(PMTray);
}

void TTrayIcon::SetIconVisible(bool visible)
{
    iconVisible_ = visible;
    // Applies the wish at once; without a tray the icon stays hidden.
    Refresh();
}

// The picture comes with the icon's first showing: a visible run never shows
// the icon, and the first picture a program loads makes Qt look through its
// picture format plugins.
void TTrayIcon::EnsurePicture()
{
    // Falls back to the style's computer icon when the application has no window icon.
    if (Icon.icon().isNull())
        Icon.setIcon(QApplication::windowIcon().isNull() ? qApp->style()->standardIcon(QStyle::SP_ComputerIcon)
                                                         : QApplication::windowIcon());
}

void TTrayIcon::SetHint(const QString &hint)
{
    Icon.setToolTip(hint);
}

void TTrayIcon::SetCycleIcons(bool cycle)
{
    cycleIcons_ = cycle;
    // Needs at least two pictures; with one or none the timer stays stopped but the flag is kept
    // for later pictures.
    if (cycle && pictures_.size() > 1)
        cycleTimer_.start();
    else
        cycleTimer_.stop();
}

void TTrayIcon::SetCyclePictures(std::vector<QIcon> pictures)
{
    pictures_ = std::move(pictures);
    // Restarts from the first picture and re-applies the kept cycling flag, so the timer now
    // matches the new count.
    picture_ = 0;
    SetCycleIcons(cycleIcons_);
}

void TTrayIcon::NextPicture()
{
    if (pictures_.empty())
        return;
    // Wraps round: with three pictures, index 2 steps to 0. The first tick shows picture 1.
    picture_ = (picture_ + 1) % pictures_.size();
    Icon.setIcon(pictures_[picture_]);
}

void TTrayIcon::ShowBalloonHint(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon,
                                int timeoutSeconds)
{
    balloonTitle_ = title;
    balloonText_ = text;
    // Without a tray or message support nothing appears, yet the title and text are kept and the
    // timer below still starts, so the time-out hook fires as usual.
    if (TrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        EnsurePicture();
        Icon.showMessage(title, text, icon, timeoutSeconds * 1000);
    }
    // Seconds to milliseconds: 10 gives 10000.
    BalloonTimer.start(timeoutSeconds * 1000);
}

// The balloon on screen stays until the next one replaces it.
void TTrayIcon::HideBalloonHint()
{
    // Stops only the timer, so no time-out hook follows and IsBalloonUp turns false.
    BalloonTimer.stop();
}

// Qt takes its balloon away when an empty one replaces it.
void TTrayIcon::TakeBalloonDown()
{
    if (!IsBalloonUp())
        return;
    if (TrayAvailable() && QSystemTrayIcon::supportsMessages())
        Icon.showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 0);
    // Runs the time-out hook, so the balloon's owner ends as on a real time-out.
    BalloonTimerTimer();
}

void TTrayIcon::Refresh()
{
    if (IconVisible())
        EnsurePicture();
    Icon.setVisible(IconVisible());
}

void TTrayIcon::BalloonTimerTimer()
{
    // Stopped before the hook runs, so IsBalloonUp is false inside it and a balloon the hook
    // starts keeps its own timer.
    BalloonTimer.stop();
    Call(OnBalloonHintTimeout, this);
}

void TTrayIcon::BalloonClicked()
{
    // Stopping the timer keeps a time-out from following a click.
    BalloonTimer.stop();
    Call(OnBalloonHintClick, this);
}
