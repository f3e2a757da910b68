#include "connection/remote_file.h"

#include "connection/local_file_ops.h"
#include "connection/remote_file_paths.h"
#include "connection/ruv_dm.h"
#include "platform/confined_folder.h"
#include "platform/debug_trace.h"
#include "platform/drive_path.h"
#include "platform/file_descriptor.h"
#include "platform/file_version.h"
#include "platform/safe_path.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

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

// A file never replaces a folder of the product, nor a FIFO, device or
// socket (nor a link to one), which a program file never is: such a thing
// is left as it is, not waited on. Nothing is written where a symbolic link
// leads out of the folder it belongs in.
bool IsReplaceable(const QString &base, const QString &target)
{
    if (!remotepaths::StaysBelow(base, target, "Install"))
        return false;
    const char *kind = localfile::NonRegularKind(target);
    if (!kind)
        return true;
    RuvDM->Log(QStringLiteral("Install: refused '%1': %2 is there").arg(target, QLatin1String(kind)));
    return false;
}

// The reason a write below the base was refused, in the log.
bool Refused(const QString &error)
{
    if (!error.isEmpty())
        RuvDM->Log(QStringLiteral("Install: refused: %1").arg(error));
    return false;
}

bool PrepareTarget(const QString &base, const QString &target)
{
    QDir().mkpath(base); // the base itself is trusted as given
    const platform::ConfinedFolder folder(base);
    if (!folder.MakeFolders(QFileInfo(target).absolutePath()))
        return Refused(folder.Error());
    return localfile::ClearReadOnly(base, target);
}

// Copies the open download over the target; a target in use keeps running
// as "<target>.old" while the copy takes its name. Either way the target is
// the old or the whole new file at every moment.
bool CopyWithBackup(const QString &base, int source, const QString &target,
                    const std::function<bool(int copy)> &checkCopy)
{
    QString error;
    if (localfile::CopyOver(base, source, target, {}, &error, checkCopy))
        return true;
    if (!error.isEmpty())
        return Refused(error); // a link on the way, or a full disk, fails the other copy too
    DebugTrace("class_remote_file", __LINE__, QStringLiteral("Failed to copy DestFileName='%1'").arg(target));
    return localfile::CopyOver(base, source, target, target + QStringLiteral(".old"), &error, checkCopy)
        || Refused(error);
}

} // namespace

bool TRemoteFile::Install(const QString &systemFolder)
{
    installed_ = false;
    QString error;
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
    bool othersWrite = false;
    QString why;
    const platform::FileDescriptor source(OpenChecked(LocalBase(localPath_), localPath_, othersWrite, why));
    if (source.get() < 0) {
        RuvDM->Log(QStringLiteral("Install: refused '%1': %2").arg(localPath_, why));
        return false;
    }
    // A download that others could write while it is read is checked again
    // as the copy that takes the target's name.
    installed_ = PrepareTarget(base, *target) && CopyWithBackup(base, source.get(), *target, CopyCheck(othersWrite));
    if (!installed_)
        DebugTrace("class_remote_file", __LINE__, QStringLiteral("Failed to install DestFileName='%1'").arg(*target));
    else if (!localfile::SetFileDate(base, *target, Time, &error)) {
        // The verified copy is in place either way: a list without a usable
        // time must not turn it into a failure offered again at every run.
        if (error.isEmpty())
            RuvDM->Log(QStringLiteral("Install: '%1' keeps its own date: the server gives it no valid one").arg(*target));
        else
            installed_ = Refused(error);
    }
    if (installed_)
        installedPath_ = *target;
    return installed_;
}

platform::FileDescriptor TRemoteFile::OpenChecked(const QString &base, const QString &path, bool &othersWrite,
                                                  QString &why) const
{
    // Others who can write the download folder may swap, link or replace
    // the download at any moment: it is opened once, without following a
    // link and without waiting on a FIFO, and only a regular file is taken.
    const platform::ConfinedFolder folder(base);
    platform::FileDescriptor fd = folder.Open(path, O_RDONLY | O_NONBLOCK);
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        why = fd.get() < 0 ? folder.Error() : QStringLiteral("it is no regular file");
        return platform::FileDescriptor(-1);
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    if (!VerifyOpen(fd.get())) {
        why = QStringLiteral("size or MD5 differ from the server's");
        return platform::FileDescriptor(-1);
    }
    othersWrite = !platform::OnlyOwnerWrites(status);
    if (RuvDM) {
        if (const auto &checked = RuvDM->Hooks().downloadChecked)
            checked(path);
    }
    return fd;
}

std::function<bool(int copy)> TRemoteFile::CopyCheck(bool othersWrite) const
{
    if (!othersWrite)
        return {};
    return [this](int copy) { return VerifyOpen(copy); };
}
