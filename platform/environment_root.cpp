#include "platform/environment_root.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace platform {

namespace {

QString FromEnv(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace

bool MakePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

QString EnvironmentRoot()
{
    QString root = FromEnv("QUILLON_ROOT");
    if (root.isEmpty()) {
        QString data = FromEnv("XDG_DATA_HOME");
        if (data.isEmpty())
            data = QDir::homePath() + QStringLiteral("/.local/share");
        root = data + QStringLiteral("/quillon");
    }
    root = QDir::cleanPath(root);
    MakePrivateFolder(root);
    return root;
}

QString RuntimeFolder()
{
    const QString xdg = FromEnv("XDG_RUNTIME_DIR");
    const QString folder = xdg.isEmpty() ? EnvironmentRoot() + QStringLiteral("/run")
                                         : QDir::cleanPath(xdg) + QStringLiteral("/quillon");
    MakePrivateFolder(folder);
    return folder;
}

} // namespace platform
