#include "connection/remote_file.h"

#include "connection/local_file_ops.h"
#include "connection/ruv_dm.h"
#include "platform/debug_trace.h"
#include "platform/file_version.h"
#include "platform/safe_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool SameFile(const QString &a, const QString &b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// The updater's own executable as it lies in its folder.
bool IsOwnExecutable(const QString &target)
{
    const QString ownName = QFileInfo(GetOwnModuleFileName()).fileName();
    return !ownName.isEmpty() && SameFile(target, RuvDM->ProgramFolder() + ownName);
}

bool PrepareTarget(const QString &target)
{
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return false;
    return localfile::ClearReadOnly(target);
}

// Copies over the target; a target in use is set aside as "<target>.old"
// first. When the copy fails after that, the old file goes back, so the
// product keeps the file it had.
bool CopyWithBackup(const QString &source, const QString &target)
{
    if (localfile::CopyOver(source, target))
        return true;
    DebugTrace("class_remote_file", __LINE__, QStringLiteral("Failed to copy DestFileName='%1'").arg(target));
    const QString old = target + QStringLiteral(".old");
    if (QFileInfo::exists(old))
        QFile::remove(old);
    if (!QFile::rename(target, old))
        return false;
    if (localfile::CopyOver(source, target))
        return true;
    QFile::rename(old, target);
    return false;
}

} // namespace

bool TRemoteFile::Install(const QString &systemFolder)
{
    installed_ = false;
    if (!RuvDM || RefuseUnsafe("Install"))
        return false;
    auto target = PathBelow(RuvDM->ProgramFolder());
    if (!target)
        return false;
    if (IsOwnExecutable(*target))
        return true;
    if (localPath_.isEmpty())
        localPath_ = PathBelow(RuvDM->CacheFolder).value_or(QString());
    if (!downloaded_ || localPath_.isEmpty())
        return false;

    if (SystemFolder) {
        target = systemFolder.isEmpty() ? std::nullopt : platform::JoinUnder(systemFolder, Name);
        if (!target) {
            RuvDM->Log(QStringLiteral("Install: no system folder for '%1'").arg(Name));
            return false;
        }
    }
    installed_ = PrepareTarget(*target) && CopyWithBackup(localPath_, *target);
    if (!installed_)
        DebugTrace("class_remote_file", __LINE__, QStringLiteral("Failed to install DestFileName='%1'").arg(*target));
    else
        installed_ = localfile::SetFileDate(*target, Time);
    if (installed_)
        installedPath_ = *target;
    return installed_;
}
