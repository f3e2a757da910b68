#include "app/display_platform.h"

#include <QGuiApplication>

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
