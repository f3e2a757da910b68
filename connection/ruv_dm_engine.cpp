#include "connection/remote_file.h"
#include "connection/ruv_dm.h"

#include <QFileInfo>

namespace {

const QString kEngineSetupPrefix = QStringLiteral("Brevix_setup_");

QString Extension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool HasExtension(const QString &name, const char *extension)
{
    return Extension(name).compare(QLatin1String(extension), Qt::CaseInsensitive) == 0;
}

// "Brevix_setup_6.6.1.123.exe" offers 6.6.1.123: the text after the prefix up
// to and including its last ".", read as a version.
TFileVersion OfferedEngineVersion(const QString &name)
{
    QString text = name.mid(name.indexOf(kEngineSetupPrefix) + kEngineSetupPrefix.size());
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        text.truncate(dot + 1);
    return TFileVersion(text);
}

// Packed file dates order as unsigned numbers; as signed ones, years from
// 2044 on would come before all others.
bool IsEarlierPacked(int32_t local, int32_t remote)
{
    return uint32_t(local) < uint32_t(remote);
}

} // namespace

bool TRuvDM::IsEngineInstaller(const TRemoteFile &file) const
{
    return HasExtension(file.Name, ".exe") && file.Name.contains(kEngineSetupPrefix);
}

bool TRuvDM::IsRunFileNeeded(const TRemoteFile &file, int32_t localDate) const
{
    if (HasExtension(file.Name, ".msi")) {
        // A package whose path would leave the updater's folder is never run.
        const auto path = file.PathBelow(ProgramFolder());
        return path && !QFileInfo::exists(*path);
    }
    if (!HasExtension(file.Name, ".exe"))
        return true;
    if (!IsEngineInstaller(file) || EngineVersion == TFileVersion())
        return IsEarlierPacked(localDate, file.Time);
    return IsVersionLower(EngineVersion, OfferedEngineVersion(file.Name));
}
