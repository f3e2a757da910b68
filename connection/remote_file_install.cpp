#include "connection/remote_file.h"

#include "connection/local_file_ops.h"
#include "connection/remote_file_paths.h"
#include "connection/ruv_dm.h"
#include "platform/debug_trace.h"
#include "platform/drive_path.h"
#include "platform/file_version.h"
#include "platform/safe_path.h"

#include <QDir>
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

// A file never replaces a folder of the product, and nothing is written
// where a symbolic link leads out of the folder it belongs in.
bool IsReplaceable(const QString &base, const QString &target)
{
    if (!remotepaths::StaysBelow(base, target, "Install"))
        return false;
    if (!QFileInfo(target).isDir())
        return true;
    RuvDM->Log(QStringLiteral("Install: refused '%1': a folder is there").arg(target));
    return false;
}

bool PrepareTarget(const QString &base, const QString &target)
{
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return false;
    return localfile::ClearReadOnly(base, target);
}

// Copies over the target; a target in use keeps running as "<target>.old"
// while the copy takes its name. Either way the target is the old or the
// whole new file at every moment.
bool CopyWithBackup(const QString &source, const QString &target)
{
    if (localfile::CopyOver(source, target))
        return true;
    DebugTrace("class_remote_file", __LINE__, QStringLiteral("Failed to copy DestFileName='%1'").arg(target));
    return localfile::CopyOver(source, target, target + QStringLiteral(".old"));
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

    QString base = RuvDM->ProgramFolder();
    if (SystemFolder || AbsoluteFolder) {
        // A folder of its own is the base the file stays in.
        base = SystemFolder ? systemFolder : platform::LocalPath(Dir);
        target = base.isEmpty() ? std::nullopt : platform::ResolveCaseInsensitive(base, Name);
        if (!target) {
            RuvDM->Log(QStringLiteral("Install: no folder for '%1'").arg(Name));
            return false;
        }
    }
    if (!IsReplaceable(base, *target))
        return false;
    installed_ = PrepareTarget(base, *target) && CopyWithBackup(localPath_, *target);
    if (!installed_)
        DebugTrace("class_remote_file", __LINE__, QStringLiteral("Failed to install DestFileName='%1'").arg(*target));
    else if (!localfile::SetFileDate(*target, Time)) {
        // The verified copy is in place either way: a list without a usable
        // time must not turn it into a failure offered again at every run.
        RuvDM->Log(QStringLiteral("Install: '%1' keeps its own date: the server gives it no valid one").arg(*target));
    }
    if (installed_)
        installedPath_ = *target;
    return installed_;
}
