#include "tiledb/sidecar_ini.h"

#include "environment/profile_ini.h"
#include "platform/confined_save_file.h"

#include <QDir>
#include <QFileInfo>

namespace {

qsizetype ExtensionDot(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype separator = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    // A dot counts only after the last separator: in C:\a.d\tiles the dot is in a folder name, so
    // -1 comes back and SidecarIniPath appends .ini to the whole path.
    return dot > separator ? dot : -1;
}

// The existing file of the folder whose name equals `path`'s without regard
// to letter case, the first in name order; `path` itself when none does.
QString ExistingInAnyCase(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return path;
    // Hidden and system files are listed too, and sorting by name makes the pick the same on each
    // run.
    const QStringList names = info.dir().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return info.dir().filePath(name);
    }
    return path;
}

} // namespace

QString SidecarIniPath(const QString &databasePath)
{
    const qsizetype dot = ExtensionDot(databasePath);
    if (dot >= 0 && databasePath.mid(dot).compare(QStringLiteral(".ini"), Qt::CaseInsensitive) == 0)
        return databasePath;
    return ExistingInAnyCase((dot < 0 ? databasePath : databasePath.left(dot)) + QStringLiteral(".ini"));
}

QString FileExtension(const QString &path)
{
    const qsizetype dot = ExtensionDot(path);
    return dot < 0 ? QString() : path.mid(dot);
}

namespace {

const QString kInfoSection = QStringLiteral("info");

} // namespace

TSidecarIdentity ReadSidecarIdentity(const TProfileIni &ini)
{
    TSidecarIdentity identity;
    // A missing key reads as an empty string.
    identity.Name = ini.ReadString(kInfoSection, QStringLiteral("BAZA"), QString());
    identity.Date = ini.ReadString(kInfoSection, QStringLiteral("DATA"), QString());
    identity.Id = ini.ReadString(kInfoSection, QStringLiteral("IDBAZY"), QString());
    identity.Url = ini.ReadString(kInfoSection, QStringLiteral("URL"), QString());
    return identity;
}

void WriteSidecarIdentity(TProfileIni &ini, const QString &name, const QString &date, const QString &id)
{
    ini.WriteString(kInfoSection, QStringLiteral("BAZA"), name);
    ini.WriteString(kInfoSection, QStringLiteral("DATA"), date);
    ini.WriteString(kInfoSection, QStringLiteral("IDBAZY"), id);
}

bool SaveSidecarIni(const TProfileIni &ini, const QString &iniPath, QString &error)
{
    const std::optional<QByteArray> bytes = ini.Bytes(iniPath);
    // Nothing is written when Bytes gives no content, and the reason goes to error.
    if (!bytes) {
        error = QStringLiteral("the file it came from was not read whole");
        return false;
    }
    const QFileInfo info(iniPath);
    return platform::WriteConfined(platform::ConfinedFolder(info.absolutePath()), info.absoluteFilePath(), *bytes, &error);
}
