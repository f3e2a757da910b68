#include "install/my_file_op.h"

#include "environment/profile_ini.h"
#include "install/native_paths.h"
#include "platform/confined_folder.h"
#include "platform/confined_save_file.h"
#include "platform/file_descriptor.h"
#include "platform/find_files.h"
#include "platform/folder_listing.h"
#include "platform/safe_path.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nativepath::FromFs;
using nativepath::FolderEntry;
using nativepath::IsRealFolder;
using nativepath::ReadFolder;
using nativepath::WithoutTrailingSlash;

QStringList MyFileOp::ListFiles(const QString &folder, const QString &pattern)
{
    QStringList files;
    const QString prefix = platform::WithTrailingSlash(folder);
    for (const platform::FoundEntry &entry : platform::FindEntries(folder, pattern)) {
        if (!entry.name.isEmpty() && !(entry.attr & platform::faDirectory))
            files.append(prefix + entry.name);
    }
    return files;
}

QString MyFileOp::FirstMatchingFile(const QString &folder, const QString &pattern)
{
    const QStringList files = ListFiles(folder, pattern);
    Pump();
    return files.isEmpty() ? QString() : files.first();
}

QStringList MyFileOp::ListSubfolders(const QString &folder)
{
    QStringList folders;
    const QString prefix = platform::WithTrailingSlash(folder);
    for (const platform::FoundEntry &entry : platform::FindEntries(folder, QStringLiteral("*.*"))) {
        if ((entry.attr & platform::faDirectory) && IsRealFolder(prefix + entry.name))
            folders.append(prefix + entry.name);
    }
    Pump();
    return folders;
}

bool MyFileOp::CopyFolder(const QString &source, const QString &target, const QString &leaveOut)
{
    return PlaceFolder(source, target, leaveOut, false, Placement::Copy);
}

bool MyFileOp::CopyMatchingFiles(const QString &source, const QString &target, const QString &pattern)
{
    return PlaceFolder(source, target, pattern, true, Placement::Copy);
}

bool MyFileOp::MoveFolder(const QString &source, const QString &target, const QString &leaveOut)
{
    return PlaceFolder(source, target, leaveOut, false, Placement::Move);
}

bool MyFileOp::MoveMatchingFiles(const QString &source, const QString &target, const QString &pattern)
{
    return PlaceFolder(source, target, pattern, true, Placement::Move);
}

bool MyFileOp::MoveFolderFrom(int source, const QString &sourcePath, const QString &target, const QString &leaveOut)
{
    return PlaceHeldFolder(source, sourcePath, target, leaveOut, false, Placement::Move);
}

bool MyFileOp::MoveMatchingFilesFrom(int source, const QString &sourcePath, const QString &target,
                                     const QString &pattern)
{
    return PlaceHeldFolder(source, sourcePath, target, pattern, true, Placement::Move);
}

bool MyFileOp::PlaceHeldFolder(int source, const QString &sourcePath, const QString &target, const QString &pattern,
                               bool picked, Placement placement)
{
    const platform::ConfinedFolder base = BaseInside(target, !picked);
    if (!base.IsOpen())
        return Refused(base);
    // A descriptor of its own: the walk reads the folder from its start.
    const platform::FileDescriptor from(::openat(source, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!from.IsOpen())
        return PlacementFailed(sourcePath, target, std::strerror(errno));
    return PlaceEntries(base, from.get(), WithoutTrailingSlash(sourcePath), target, pattern, picked, placement);
}

// The source is opened once, from its root's descriptor where it has one,
// its own name not followed (a trailing slash would have the kernel follow
// a link there), and placed from that descriptor as a held folder is.
bool MyFileOp::PlaceFolder(const QString &source, const QString &target, const QString &pattern, bool picked,
                           Placement placement)
{
    const QString folder = WithoutTrailingSlash(source);
    if (!IsRealFolder(folder))
        return false;
    const platform::ConfinedFolder sourceBase = BaseOf(folder);
    const platform::FileDescriptor from = sourceBase.Open(folder, O_RDONLY | O_DIRECTORY);
    if (!from.IsOpen()) {
        Refused(sourceBase);
        return PlacementFailed(folder, target, nullptr);
    }
    return PlaceHeldFolder(from.get(), folder, target, pattern, picked, placement);
}

bool MyFileOp::PlacementFailed(const QString &source, const QString &target, const char *why)
{
    if (why)
        Log(QStringLiteral("cannot place '%1': %2").arg(source, QString::fromLocal8Bit(why)));
    Log(QStringLiteral("Kopiowanie ") + source + QStringLiteral(" do ") + target + QStringLiteral(" nie powiodło się"));
    return false;
}

// The source is walked from folder to folder by descriptor, each entry typed
// as its folder holds it, so a folder of the source renamed or swapped for a
// link meanwhile can neither hide entries nor bring in others'. The mask picks
// among the top folder's files only; a subfolder is never picked, whatever its
// name. An entry that cannot be typed fails the walk; links and special files
// are not copied, and fail a move: the folders moved (the scratch folder of a
// package) hold files and folders only, so one of them was put there by
// another process, and leaving it out would report a mixed installation as
// complete.
bool MyFileOp::PlaceEntries(const platform::ConfinedFolder &base, int from, const QString &source,
                            const QString &target, const QString &pattern, bool picked, Placement placement)
{
    const bool moving = placement == Placement::Move;
    // The target's folder resolved below the base once for all its files.
    const platform::FileDescriptor into = moving ? base.OpenFolder(target) : platform::FileDescriptor();
    if (moving && into.get() < 0) {
        Refused(base);
        return PlacementFailed(source, target, nullptr);
    }
    const std::optional<std::vector<platform::FolderItem>> items = platform::ListFolder(from);
    if (!items)
        return PlacementFailed(source, target, std::strerror(errno));
    QStringList placed;
    for (const platform::FolderItem &item : *items) {
        const QString name = QFile::decodeName(item.name);
        const bool matches =
            !pattern.isEmpty() && item.kind != platform::EntryKind::Folder && platform::MatchesMask(name, pattern);
        if (matches != picked)
            continue;
        const QString path = platform::WithTrailingSlash(source) + name;
        const QString to = platform::WithTrailingSlash(target) + name;
        switch (item.kind) {
        case platform::EntryKind::Folder:
            if (!PlaceSubfolder(base, from, item.name, path, to, placement))
                return false;
            break;
        case platform::EntryKind::File:
            // A file left out would leave a mixed installation reported as
            // complete, so it ends the walk as a stop does.
            if (!PlaceFile(base, from, into.get(), item.name, path, to))
                return false;
            placed.append(name);
            Pump();
            break;
        case platform::EntryKind::Link:
        case platform::EntryKind::Special:
            if (!moving)
                break;
            return PlacementFailed(path, to, "neither a file nor a folder");
        case platform::EntryKind::Unknown:
            return PlacementFailed(path, to, "gone while the folder was read");
        }
    }
    RemoveCutCopies(base, target, placed);
    return true;
}

// A folder of the target that is a link leading out, or that cannot be
// made, fails the walk: it never goes on through it.
bool MyFileOp::PlaceSubfolder(const platform::ConfinedFolder &base, int from, const QByteArray &name,
                              const QString &source, const QString &target, Placement placement)
{
    if (!base.MakeFolder(target)) {
        Refused(base);
        return PlacementFailed(source, target, nullptr);
    }
    const platform::FileDescriptor folder(
        ::openat(from, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return PlacementFailed(source, target, std::strerror(errno));
    return PlaceEntries(base, folder.get(), source, target, QString(), false, placement);
}

// A move (`into` open) renames the file into place where it can, else the
// file is copied from the descriptor it was checked on.
bool MyFileOp::PlaceFile(const platform::ConfinedFolder &base, int from, int into, const QByteArray &name,
                         const QString &source, const QString &target)
{
    const auto pump = [this](int block, qint64) {
        if (IsProgressBlock(block))
            Pump();
    };
    CopySource file;
    struct stat replaced {};
    std::optional<CopyEnd> end;
    if (copyStop_)
        end = CopyEnd::Stopped;
    else if (!file.Open(from, name))
        end = CopyEnd::Failed;
    else if (into >= 0 ? !CanReplaceAt(into, name, false, &file.status, &replaced)
                       : !CanReplace(target, false, &file.status))
        end = CopyEnd::Failed;
    else if (into >= 0)
        end = MoveFile(file, from, into, name, source, target, replaced);
    if (!end)
        end = CopyOpenFile(base, file, source, target, pump);
    if (*end == CopyEnd::Done)
        return true;
    return PlacementFailed(source, target, nullptr);
}

// A run killed during a copy leaves its hidden, half-written file beside the
// target; once the target is in whole it is only wasted space.
void MyFileOp::RemoveCutCopies(const platform::ConfinedFolder &base, const QString &folder, const QStringList &fileNames)
{
    if (fileNames.isEmpty())
        return;
    QSet<QString> names;
    for (const QString &name : fileNames)
        names.insert(platform::ConfinedSaveFile::TemporaryStem(name));
    for (const FolderEntry &entry : ReadFolder(folder)) {
        if (entry.kind == platform::EntryKind::File && names.contains(CutCopyTarget(entry.name)))
            base.Remove(entry.path);
    }
}

bool MyFileOp::RemoveEmptyFolders(const QString &folder)
{
    if (!IsRealFolder(folder))
        return PathExists(folder);
    return RemoveEmptyFoldersIn(BaseOf(folder), WithoutTrailingSlash(folder));
}

bool MyFileOp::RemoveEmptyFoldersIn(const platform::ConfinedFolder &base, const QString &folder)
{
    bool holdsFiles = false;
    for (const FolderEntry &entry : ReadFolder(folder)) {
        Pump();
        if (entry.kind != platform::EntryKind::Folder || RemoveEmptyFoldersIn(base, entry.path))
            holdsFiles = true;
    }
    if (!holdsFiles)
        base.Remove(folder);
    return holdsFiles;
}

QStringList MyFileOp::FindPictures(const QString &folder)
{
    static const QRegularExpression picture(QStringLiteral(".(jpg)$"));
    QStringList pictures;
    std::error_code error;
    // The walk does not enter links to folders.
    for (fs::recursive_directory_iterator it(nativepath::ToFs(folder), error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        const QString path = FromFs(it->path());
        if (it->symlink_status(typeError).type() == fs::file_type::regular && picture.match(path).hasMatch())
            pictures.append(path);
    }
    return pictures;
}

void MyFileOp::FixTileBaseFolder(const QString &folder)
{
    MovePicturesUp(folder);
    RemoveEmptyFolders(folder);
    NameAfterDatabase(folder);
}

// A picture that lies in the folder itself already stands where it belongs.
// One elsewhere leaves its place only once its copy is complete.
void MyFileOp::MovePicturesUp(const QString &folder)
{
    const QString home = QFileInfo(WithoutTrailingSlash(folder)).absoluteFilePath();
    for (const QString &picture : FindPictures(folder)) {
        const QFileInfo info(picture);
        if (info.absolutePath() == home)
            continue;
        if (CopyFileStream(picture, platform::WithTrailingSlash(folder) + info.fileName(), true)) {
            const platform::ConfinedFolder base = BaseInside(folder, false);
            if (!base.Remove(picture))
                Refused(base);
        }
    }
}

// Only a name that stays beside the folder and differs from its own, and
// only after the folder stands under it, allows removing anything: the
// subfolders of the renamed folder, never the folder or its parent's.
void MyFileOp::NameAfterDatabase(const QString &folder)
{
    const QString current = WithoutTrailingSlash(folder);
    if (current.isEmpty())
        return;
    const QString ini = FirstMatchingFile(current, QStringLiteral("*.ini"));
    const QString name =
        ini.isEmpty() ? QString() : TProfileIni(ini).ReadString(QStringLiteral("info"), QStringLiteral("BAZA"), QString());
    const auto components = platform::SafeRelativeComponents(name);
    if (!components || components->size() != 1 || components->first() != name) {
        Log(QStringLiteral("Nieprawidłowa nazwa bazy \"") + name + QStringLiteral("\" w ") + current);
        return;
    }
    const QFileInfo info(current);
    if (info.fileName().compare(name, Qt::CaseInsensitive) == 0)
        return;
    const QString renamed = platform::WithTrailingSlash(info.path()) + name;
    if (!Rename(current, renamed, false))
        return;
    for (const QString &subfolder : ListSubfolders(renamed))
        Delete(subfolder, true);
}
