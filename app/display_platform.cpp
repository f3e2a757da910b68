#include "app/display_platform.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace {

QString PlatformName()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::platformName();
    return QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
}

} // namespace

void UseOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool CanShowWindows()
{
    const QString name = PlatformName();
    return !name.startsWith(QLatin1String("offscreen")) && !name.startsWith(QLatin1String("minimal"));
}

TDisplayCheck::TDisplayCheck()
{
    // Qt picks a Wayland compositor itself where there is one; only a run
    // bound to X is looked at.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool x11 = platform.isEmpty() ? qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") : platform == "xcb";
    const QByteArray display = qgetenv("DISPLAY");
    if (!x11 || display.isEmpty())
        return;
    connection_ = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(connection_) == 0)
        return;
    Release();
    problem_ = QStringLiteral("Cannot connect to the display %1. Set DISPLAY to a display you can reach, or leave it unset "
                              "to run without a window.")
                   .arg(QString::fromLocal8Bit(display));
}

TDisplayCheck::~TDisplayCheck()
{
    Release();
}

void TDisplayCheck::Release()
{
    // A failed connection is an object of its own too, freed the same way.
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
}
