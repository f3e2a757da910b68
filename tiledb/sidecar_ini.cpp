#include "tiledb/sidecar_ini.h"

namespace {

qsizetype ExtensionDot(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype separator = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return dot > separator ? dot : -1;
}

} // namespace

QString SidecarIniPath(const QString &databasePath)
{
    const qsizetype dot = ExtensionDot(databasePath);
    return (dot < 0 ? databasePath : databasePath.left(dot)) + QStringLiteral(".ini");
}

QString FileExtension(const QString &path)
{
    const qsizetype dot = ExtensionDot(path);
    return dot < 0 ? QString() : path.mid(dot);
}
