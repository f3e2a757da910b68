#pragma once

#include "ui/window/tray_icon.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <cstdint>
#include <functional>

class QWidget;

// One balloon hint on the main window's tray icon, shown while the window
// is away from its normal state (minimised, or in the tray). The caller
// makes one and forgets it: it frees itself when its balloon is clicked or
// times out, or when the next balloon replaces it; one that was not shown
// lives until the application ends.
class TShowBaloon : public QObject {
public:
    using Callback = std::function<void(QObject *sender)>;

    // The window and its tray icon the balloons go to; either may be null.
    static void SetMainForm(QWidget *mainForm, TTrayIcon *trayIcon);

    TShowBaloon(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon, uint8_t timeoutSeconds,
                Callback onClick);
    ~TShowBaloon() override;

    void HintClicked(QObject *sender);
    void HintTimedOut(QObject *sender);

    QPointer<TTrayIcon> FTrayIcon;  // none when the balloon was not shown
    bool FSavedCycleIcons = false;
    Callback FOnClick;
    Callback FOnDestroy;
    Callback FOnTimeout;

private:
    void Show(TTrayIcon &tray, const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon,
              uint8_t timeoutSeconds);
    void End(Callback after, QObject *sender);
};
