#include "platform/environment_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace platform {

namespace {

QString FromEnv(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace

// A folder that is already there belongs to whoever made it (QUILLON_ROOT
// may name any folder), so only one made here is made private; it is created
// with that mode so that it is never readable by others in between.
bool MakePrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    const QByteArray name = QFile::encodeName(clean);
    if (QFileInfo(clean).isDir())
        return true;
    if (!QDir().mkpath(QFileInfo(clean).absolutePath()))
        return false;
    if (::mkdir(name.constData(), 0700) != 0)
        return errno == EEXIST && QFileInfo(clean).isDir();
    // The umask may have taken bits the owner needs.
    return ::chmod(name.constData(), 0700) == 0;
}

QString EnvironmentRootPath()
{
    QString root = FromEnv("QUILLON_ROOT");
    if (root.isEmpty()) {
        QString data = FromEnv("XDG_DATA_HOME");
        if (data.isEmpty())
            data = QDir::homePath() + QStringLiteral("/.local/share");
        root = data + QStringLiteral("/quillon");
    }
    return QDir::cleanPath(root);
}

QString EnvironmentRoot()
{
    const QString root = EnvironmentRootPath();
    MakePrivateFolder(root);
    return root;
}

QString RuntimeFolderPath()
{
    const QString xdg = FromEnv("XDG_RUNTIME_DIR");
    return xdg.isEmpty() ? EnvironmentRootPath() + QStringLiteral("/run") : QDir::cleanPath(xdg) + QStringLiteral("/quillon");
}

QString RuntimeFolder()
{
    const QString folder = RuntimeFolderPath();
    MakePrivateFolder(folder);
    return folder;
}

} // namespace platform
