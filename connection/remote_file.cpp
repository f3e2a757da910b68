/*
 * Manages the local side of one server file record: where its download goes below a base folder,
 * how it is opened, truncated and removed there, and whether the copy on disk matches the server's
 * size and MD5. Dir, Name, IniName and RemoteDir come from the server. CheckServerFields checks
 * them, and they are reduced to relative components before any join. Every open and removal goes
 * through a folder confined to the base that LocalBase picks for the path. Verify remembers the
 * path, digest and file identity of the last copy that matched, so checking the unchanged file
 * again skips rereading it.
 */
#include "connection/remote_file.h"

#include "connection/local_file_ops.h"
#include "connection/md5_file.h"
#include "connection/remote_file_paths.h"
#include "connection/ruv_dm.h"
#include "platform/confined_folder.h"
#include "platform/debug_trace.h"
#include "platform/file_descriptor.h"
#include "platform/file_identity.h"
#include "platform/safe_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsSeparator(QChar c)
{
    // Both slash kinds count as separators.
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// "C:\a\b" and "\a\b" name the folder "a\b" of their drive.
QStringView WithoutDrive(QStringView folder)
{
    QStringView rest = folder;
    // Only a letter followed by a colon counts as a drive; "D:" alone becomes empty, which names
    // the base folder itself.
    if (rest.size() >= 2 && rest[1] == QLatin1Char(':') && rest[0].isLetter())
        rest = rest.sliced(2);
    while (!rest.isEmpty() && IsSeparator(rest[0]))
        rest = rest.sliced(1);
    return rest;
}

} // namespace

TRangeRetryPolicy &RangeRetryPolicy()
{
    // One policy shared by every caller, created on the first call.
    static TRangeRetryPolicy policy;
    return policy;
}

TRemoteFile::TRemoteFile() = default;

TRemoteFile::~TRemoteFile()
{
    // The installed file itself is never the copy that goes.
    if (downloaded_ && installed_ && !localPath_.isEmpty() && localPath_ != installedPath_)
        Discard(localPath_, "Cleanup");
}

QString TRemoteFile::LocalBase(const QString &path) const
{
    // The folder that limits opens and removals: the last download's base when the path lies
    // inside it, else the first cache folder holding it, else only the file's own parent folder.
    if (!downloadBase_.isEmpty() && platform::IsInside(downloadBase_, path))
        return downloadBase_;
    if (RuvDM) {
        for (const QString &folder : RuvDM->GetCacheFolders()) {
            if (platform::IsInside(folder, path))
                return folder;
        }
    }
    return QFileInfo(path).absolutePath();
}

bool TRemoteFile::Discard(const QString &path, const char *operation) const
{
    return remotepaths::RemoveBelow(LocalBase(path), path, operation);
}

bool TRemoteFile::Truncate(qint64 size, const char *operation) const
{
    QFile file;
    // Always truncates localPath_, whatever path the caller has in mind; it is opened without
    // truncation and then resized, and false means either step failed.
    return OpenLocal(file, localPath_, false, operation) && file.resize(size);
}

bool TRemoteFile::OpenLocal(QFile &file, const QString &path, bool fresh, const char *operation) const
{
    const platform::ConfinedFolder base(LocalBase(path));
    // The file is created when missing; fresh also empties an existing file.
    platform::FileDescriptor fd = base.Open(path, O_RDWR | O_CREAT | (fresh ? O_TRUNC : 0), 0666);
    if (platform::OpenFileOn(file, fd, QIODevice::ReadWrite))
        return true;
    // Logged only when no descriptor was opened; a descriptor that QFile could not take gives
    // false silently.
    if (!fd.IsOpen() && RuvDM)
        RuvDM->Log(QStringLiteral("%1: refused: %2").arg(QLatin1String(operation), base.Error()));
    return false;
}

bool TRemoteFile::CheckServerFields(QString *reason) const
{
    // The checks stop at the first failure. Dir is checked without its drive prefix, and an empty
    // MD5, IniName or RemoteDir passes.
    QString why;
    if (!remotepaths::IsSafeName(Name))
        why = QStringLiteral("name '%1' is not a plain relative name").arg(Name);
    else if (!platform::SafeRelativeComponentCount(WithoutDrive(Dir)))
        why = QStringLiteral("folder '%1' leaves its base folder").arg(Dir);
    else if (!MD5.isEmpty() && !remotepaths::IsMd5Text(MD5))
        why = QStringLiteral("MD5 '%1' is not 32 hexadecimal digits").arg(MD5);
    else if (!IniName.isEmpty() && !remotepaths::IsSafeName(IniName.trimmed()))
        why = QStringLiteral("ini name '%1' is not a plain relative name").arg(IniName);
    else if (!RemoteDir.isEmpty() && !platform::SafeRelativeComponentCount(RemoteDir))
        why = QStringLiteral("server folder '%1' leaves its base folder").arg(RemoteDir);
    if (reason)
        *reason = why;
    return why.isEmpty();
}

bool TRemoteFile::RefuseUnsafe(const char *operation) const
{
    QString reason;
    if (CheckServerFields(&reason))
        return false;
    if (RuvDM)
        RuvDM->Log(QStringLiteral("%1: refused server entry '%2': %3").arg(QLatin1String(operation), Name, reason));
    return true;
}

std::optional<QString> TRemoteFile::RelativeFolder() const
{
    // Returns nullopt when Dir leaves its base; callers treat an empty result as the base folder
    // itself.
    const auto components = platform::SafeRelativeComponents(WithoutDrive(Dir).toString());
    if (!components)
        return std::nullopt;
    return components->join(QLatin1Char('/'));
}

std::optional<QString> TRemoteFile::DownloadFolder(const QString &baseFolder) const
{
    const auto relative = RelativeFolder();
    if (!relative)
        return std::nullopt;
    return platform::JoinUnder(baseFolder, *relative);
}

QString TRemoteFile::GetLocalPath(const QString &baseFolder) const
{
    // A path set earlier wins, whatever baseFolder is given; an unsafe Dir or Name gives an empty
    // path.
    if (!localPath_.isEmpty())
        return localPath_;
    const auto folder = DownloadFolder(baseFolder);
    if (!folder || !remotepaths::IsSafeName(Name))
        return {};
    return *folder + QLatin1Char('/') + Name;
}

void TRemoteFile::SetLocalPath(const QString &path)
{
    localPath_ = path;
}

std::optional<QString> TRemoteFile::PathBelow(const QString &folder) const
{
    const auto relative = RelativeFolder();
    if (!relative || !remotepaths::IsSafeName(Name))
        return std::nullopt;
    // Resolved case-insensitively, so a file whose name differs only in case on disk is still
    // found.
    return platform::ResolveCaseInsensitive(folder, relative->isEmpty() ? Name : *relative + QLatin1Char('/') + Name);
}

// Relative record paths were taken from the process's current folder, which
// the updater keeps at its own folder; here that folder is named outright.
static QString UpdaterFolder()
{
    return RuvDM ? RuvDM->ProgramFolder() : QDir::currentPath();
}

bool TRemoteFile::CanOpenExclusive(QString &path) const
{
    const auto target = PathBelow(UpdaterFolder());
    // The path is written even on failure, falling back to GetFullPath so that callers can name
    // the file.
    path = target.value_or(GetFullPath());
    if (!target)
        return false;
    // A missing file counts as openable, since there is nothing yet to lock.
    if (!QFileInfo::exists(path))
        return true;
    if (localfile::ClearReadOnly(UpdaterFolder(), path) && localfile::OpenExclusive(path))
        return true;
    DebugTrace("class_remote_file", __LINE__, QStringLiteral("Failed to exclusive open DestFileName='%1'").arg(path));
    return false;
}

bool TRemoteFile::IsRequiredPresent() const
{
    if (!MustExist)
        return true;
    const auto path = PathBelow(UpdaterFolder());
    // Any existing entry counts here, not only a regular file.
    return path && QFileInfo::exists(*path);
}

bool TRemoteFile::IsDownloadedIn(const QString &folder, bool force)
{
    if (downloaded_ && !force)
        return true;
    const auto path = PathBelow(folder);
    if (!path || !QFileInfo(*path).isFile())
        return false;
    if (!localfile::ClearReadOnly(folder, *path) || !localfile::OpenExclusive(*path))
        return false;
    // Verify also sets or clears the downloaded flag for this copy.
    return Verify(*path);
}

bool TRemoteFile::IsDownloadedInAny(const std::vector<QString> &folders, bool force)
{
    for (const QString &folder : folders) {
        if (IsDownloadedIn(folder, force))
            return true;
    }
    return false;
}

// Returns the first folder's copy that exists as a regular file, without checking its size or
// digest.
QString TRemoteFile::FindInFolders(const std::vector<QString> &folders) const
{
    if (!remotepaths::IsSafeName(Name))
        return {};
    for (const QString &base : folders) {
        const auto folder = DownloadFolder(base);
        if (!folder || !QFileInfo(*folder).isDir())
            continue;
        const QString path = *folder + QLatin1Char('/') + Name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

bool TRemoteFile::IsVerifiedCopy(const QString &path) const
{
    // The cached result holds only for the same path text and digest, and only while StillSame
    // finds the file unchanged.
    return !verifiedPath_.isEmpty() && path == verifiedPath_ && MD5 == verifiedMd5_
        && platform::StillSame(path, verifiedIdentity_);
}

bool TRemoteFile::VerifyOpen(int fd) const
{
    struct stat status {};
    // With OriginalSize 500 and Size 400 the record is refused before the descriptor is even
    // examined.
    if (OriginalSize != 0 && OriginalSize != Size)
        return false;
    // Works on the descriptor, so the file checked is the one held open, not whatever the name
    // points to later.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        platform::OutputDebugString(QStringLiteral("File downloaded  missing"));
        return false;
    }
    // A zero OriginalSize skips the size test.
    if (OriginalSize > 0 && status.st_size != OriginalSize) {
        platform::OutputDebugString(QStringLiteral("File downloaded  size != original size"));
        return false;
    }
    if (MD5.isEmpty())
        return true;
    if (!verifiedPath_.isEmpty() && MD5 == verifiedMd5_ && verifiedIdentity_
        && platform::FileIdentity::Of(status) == *verifiedIdentity_)
        return true;
    // Hashing starts from offset 0; a failed seek gives an empty digest, which never equals the
    // non-empty MD5.
    const QString computed = ::lseek(fd, 0, SEEK_SET) == 0 ? Md5HexOfOpenFile(fd) : QString();
    if (MD5.compare(computed, Qt::CaseInsensitive) == 0)
        return true;
    platform::OutputDebugString(QStringLiteral("File downloaded  md5 != original md5"));
    return false;
}

bool TRemoteFile::Verify(const QString &path)
{
    if (OriginalSize != 0 && OriginalSize != Size) {
        platform::OutputDebugString(QStringLiteral("File downloaded  size != original size"));
        platform::OutputDebugString(QString::number(OriginalSize));
        platform::OutputDebugString(QString::number(Size));
        return false;
    }
    if (IsVerifiedCopy(path)) {
        downloaded_ = true;
        return true;
    }
    // Even a record without a digest needs the file itself.
    if (!QFileInfo(path).isFile()) {
        downloaded_ = false;
        verifiedPath_.clear();
        platform::OutputDebugString(QStringLiteral("File downloaded  missing: ") + path);
        return false;
    }
    // Without a digest from the server there is nothing to compare, so the
    // file is not read.
    if (!MD5.isEmpty() && !RuvDM)
        return false;
    // A copy is known by what was read, not by its name, size and times,
    // which another writer can give any file.
    const auto identity = platform::IdentityBeforeReading(path);
    const QString computed = MD5.isEmpty() ? QString() : RuvDM->Md5OfFile(path, true);
    downloaded_ = MD5.isEmpty() || MD5.compare(computed, Qt::CaseInsensitive) == 0;
    if (downloaded_) {
        verifiedPath_ = path;
        verifiedMd5_ = MD5;
        verifiedIdentity_ = platform::StillSame(path, identity) ? identity : std::nullopt;
    } else {
        verifiedPath_.clear();
        platform::OutputDebugString(QStringLiteral("File downloaded  md5 != original md5"));
        platform::OutputDebugString(MD5);
        platform::OutputDebugString(computed);
    }
    return downloaded_;
}
