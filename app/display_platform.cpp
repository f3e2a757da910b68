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

QString UnreachableDisplay()
{
    // Qt picks a Wayland compositor itself where there is one; only a run
    // bound to X is looked at.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool x11 = platform.isEmpty() ? qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") : platform == "xcb";
    const QByteArray display = qgetenv("DISPLAY");
    if (!x11 || display.isEmpty())
        return {};
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error == 0)
        return {};
    return QStringLiteral("Cannot connect to the display %1. Set DISPLAY to a display you can reach, or leave it unset to "
                          "run without a window.")
        .arg(QString::fromLocal8Bit(display));
}
