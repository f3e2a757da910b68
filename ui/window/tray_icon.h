#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <vector>

class QAction;
class QMenu;

// The main window's tray icon with its menu and its balloon hints. Qt's
// balloons tell only of a click, so the time-out is a timer of our own.
// Without a system tray (a bare X server, offscreen) nothing is shown, the
// icon counts as hidden and everything else goes on. Main thread only.
class TTrayIcon : public QObject {
public:
    explicit TTrayIcon(QObject *parent = nullptr);
    ~TTrayIcon() override;

    // The icon is wanted on screen; it only shows where a system tray is.
    void SetIconVisible(bool visible);
    bool IconVisible() const { return iconVisible_ && TrayAvailable(); }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    // The run's status text.
    void SetHint(const QString &hint);
    QString Hint() const { return Icon.toolTip(); }

    // An animated icon steps through its pictures while this is set.
    void SetCycleIcons(bool cycle);
    bool CycleIcons() const { return cycleIcons_; }
    void SetCyclePictures(std::vector<QIcon> pictures);

    // Balloons: the time-out in seconds.
    void ShowBalloonHint(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon,
                         int timeoutSeconds);
    void HideBalloonHint();
    // The balloon that is up taken off the screen before its time, as if it
    // had timed out: the window it speaks for is back on the screen.
    void TakeBalloonDown();
    void Refresh();
    bool IsBalloonUp() const { return BalloonTimer.isActive(); }
    QString BalloonTitle() const { return balloonTitle_; }
    QString BalloonText() const { return balloonText_; }
    // The hooks of the balloon that is up; the sender is the tray icon.
    std::function<void(QObject *sender)> OnBalloonHintClick;
    std::function<void(QObject *sender)> OnBalloonHintTimeout;
    void BalloonTimerTimer();
    void BalloonClicked();

    // The menu and the icon's double click; each does nothing while unset.
    std::function<void()> OnShowWindow;
    std::function<void()> OnProxyOptions;
    std::function<void()> OnExit;
    std::function<void()> OnDoubleClick;

    // Whether the desktop has a tray; tests set their own.
    std::function<bool()> TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    QSystemTrayIcon Icon;
    QMenu *PMTray;
    QAction *Pokaokno1;       // show the window
    QAction *TrProxyOptions;
    QAction *Pokaokno2;       // exit
    QTimer BalloonTimer;

private:
    void BuildMenu();
    void NextPicture();
    void EnsurePicture();

    bool iconVisible_ = false;
    bool enabled_ = true;
    bool cycleIcons_ = false;
    std::vector<QIcon> pictures_;
    std::size_t picture_ = 0;
    QTimer cycleTimer_;
    QString balloonTitle_;
    QString balloonText_;
};
