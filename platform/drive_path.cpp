/*
 * Maps Windows drive paths to per-drive folders under the environment root, and turns other
 * recorded paths into this system's form; the system folder is one such mapping.
 */
#include "platform/drive_path.h"

#include "platform/environment_root.h"
#include "platform/safe_path.h"

namespace platform {

QString MapWindowsPath(const QString &windowsPath)
{
    // Only an ASCII drive letter with a colon and a slash passes; "C:" alone or "C:foo" gives an
    // empty result.
    if (windowsPath.size() < 3 || !windowsPath[0].isLetter() || windowsPath[0].unicode() > 0x7F
        || windowsPath[1] != QLatin1Char(':')
        || (windowsPath[2] != QLatin1Char('\\') && windowsPath[2] != QLatin1Char('/')))
        return {};
    const QString drive = EnvironmentRoot() + QStringLiteral("/drive_") + windowsPath[0].toLower();
    return JoinUnder(drive, windowsPath.mid(3)).value_or(QString());
}

QString LocalPath(const QString &recorded)
{
    const QString mapped = MapWindowsPath(recorded);
    if (!mapped.isEmpty())
        return mapped;
    QString path = recorded;
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString SystemFolder()
{
    return MapWindowsPath(QStringLiteral("C:\\windows\\system32"));
}

} // namespace platform
