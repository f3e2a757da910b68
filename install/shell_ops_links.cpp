/*
 * Makes, finds, renames and removes the link files of the desktop and of the application menu, all
 * of them desktop entries handled through the desktopentry functions. Folders come from
 * QStandardPaths, and LinkPath and MenuLinkPath turn a link name into a file path, refusing names
 * that would reach another folder. Creating goes through SaveLink, which writes only over nothing
 * or over a readable entry and skips the write when the bytes already match. Finding reads each
 * candidate with DesktopEntry::Read and compares the first word of its Exec. Removals and writes
 * go through ConfinedFolder and WriteEntryFile, with the desktop or menu folder as the base.
 */
#include "install/shell_ops.h"

#include "install/shell_ops_entry.h"
#include "platform/confined_folder.h"
#include "platform/safe_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

using desktopentry::DesktopEntry;

namespace {

const QString kLinkSuffix = QStringLiteral(".desktop");

// The link file for a link name that is one plain file name; nullopt for an
// empty name or one that would name another folder.
std::optional<QString> LinkPath(const QString &folder, const QString &linkName)
{
    const std::optional<QStringList> parts = platform::SafeRelativeComponents(linkName);
    // The name must come back as exactly one component equal to itself, so a name that the helper
    // splits, such as "a/b", or alters is refused.
    if (!parts || parts->size() != 1 || parts->front() != linkName)
        return std::nullopt;
    return folder + u'/' + linkName + kLinkSuffix;
}

// Nothing, or a link of ours or of another program, may stand where a link
// is saved; any other file there is left alone.
bool MayWriteLink(const QString &path)
{
    const QFileInfo info(path);
    // A dangling symbolic link reports !exists, hence the isSymLink check; it then fails Read,
    // which refuses symbolic links, so it is never written over.
    if (!info.exists() && !info.isSymLink())
        return true;
    return DesktopEntry::Read(path).has_value();
}

QString SaveLink(const QString &base, const QString &path, const QByteArray &bytes)
{
    if (!MayWriteLink(path))
        return {};
    // The file is read again to compare: when it is identical, its path is returned without a
    // write.
    const std::optional<DesktopEntry> old = DesktopEntry::Read(path);
    if ((!old || old->Bytes() != bytes) && !desktopentry::WriteEntryFile(path, bytes, base))
        return {};
    return path;
}

// The regular "*.desktop" files of a folder, in the file system's order.
QStringList LinkFiles(const QString &folder)
{
    QStringList files;
    // Hidden lets dot-named links count; NoSymLinks leaves out symbolic links.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {QStringLiteral("*") + kLinkSuffix}, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo &entry : entries)
        files += entry.filePath();
    return files;
}

QString LinkTarget(const QString &linkFile)
{
    const std::optional<DesktopEntry> entry = DesktopEntry::Read(linkFile);
    const QStringList command = entry ? entry->Command() : QStringList();
    // The first Exec word, with the env prefix of BuildExec already removed; "" for an unreadable
    // file or an empty Exec.
    return command.isEmpty() ? QString() : command.front();
}

bool SamePath(const QString &a, const QString &b)
{
    // Case is ignored. An empty path never matches, so an empty formerTarget does not catch links
    // whose target could not be read.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString ShellOps::GetDesktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString ShellOps::GetProgramsFolder(bool)
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

QStringList ShellOps::FindLinksTo(const QString &folder, const QString &target, const QString &formerTarget)
{
    QStringList found;
    for (const QString &file : LinkFiles(folder)) {
        const QString linked = LinkTarget(file);
        if (SamePath(linked, target) || SamePath(linked, formerTarget))
            found += file;
    }
    return found;
}

QString ShellOps::CreateDesktopLink(const QString &target, const QString &linkName, bool,
                                    const QString &arguments, const QString &formerFolder)
{
    const QString folder = GetDesktopFolder();
    const std::optional<QString> path = folder.isEmpty() ? std::nullopt : LinkPath(folder, linkName);
    if (!path || !QDir().mkpath(folder))
        return {};
    // Example: formerFolder "/opt/old" and target "/opt/new/run" give "/opt/old/run", so links to
    // the program's former place are found as well.
    const QString formerTarget =
        formerFolder.isEmpty() ? QString() : platform::WithTrailingSlash(formerFolder) + QFileInfo(target).fileName();
    const platform::ConfinedFolder desktop(folder);
    // Older links are removed before the save is tried. The link at path itself is left to
    // SaveLink, which rewrites it only when it differs.
    for (const QString &older : FindLinksTo(folder, target, formerTarget)) {
        if (QDir::cleanPath(older) != QDir::cleanPath(*path))
            desktop.Remove(older);
    }
    // The Windows-style argument text is split into words, and the working folder is the target's
    // own folder.
    return SaveLink(folder, *path, desktopentry::ComposeApplication(linkName, target,
                                                            desktopentry::SplitCommandLine(arguments),
                                                            QFileInfo(target).absolutePath()));
}

std::optional<QString> ShellOps::MenuLinkPath(const QString &subFolder, const QString &linkName, bool userOnly)
{
    const QString base = GetProgramsFolder(userOnly);
    QString relative = subFolder;
    // "Zorv\Tools" becomes "Zorv/Tools"; when JoinUnder gives nullopt, there is no path.
    relative.replace(u'\\', u'/');
    const std::optional<QString> folder = base.isEmpty() ? std::nullopt : platform::JoinUnder(base, relative);
    return folder ? LinkPath(*folder, linkName) : std::nullopt;
}

QString ShellOps::CreateMenuLink(const QString &subFolder, const QString &target, const QString &linkName,
                                 bool userOnly)
{
    const std::optional<QString> path = MenuLinkPath(subFolder, linkName, userOnly);
    const QString folder = path ? QFileInfo(*path).absolutePath() : QString();
    const QString programs = GetProgramsFolder(userOnly);
    // The menu folders below it are made with no link followed.
    if (!path || !QDir().mkpath(programs))
        return {};
    const platform::ConfinedFolder menu(programs);
    // On failure the reason reported by ConfinedFolder is logged and nothing is saved.
    if (!menu.MakeFolders(folder)) {
        qWarning("Menu folder '%s' not made: %s", qUtf8Printable(folder), qUtf8Printable(menu.Error()));
        return {};
    }
    // Menu links carry no arguments and no Path key.
    return SaveLink(programs, *path, desktopentry::ComposeApplication(linkName, target, {}, QString()));
}

void ShellOps::DeleteOtherMenuLinks(const QString &target, const QString &, bool userOnly, const QString &keep)
{
    const QString programs = GetProgramsFolder(userOnly);
    if (programs.isEmpty())
        return;
    QStringList files;
    // Only the top-level sub-menus are searched, those whose names start with "zorv" in any case,
    // each with its whole tree.
    const QFileInfoList menus =
        QDir(programs).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden,
                                     QDir::Unsorted);
    for (const QFileInfo &menu : menus) {
        if (menu.fileName().left(4).toLower() == QLatin1String("zorv"))
            files += ListFilesDeep(menu.filePath());
    }
    // GetLinkCommand ends a command that has no arguments with a blank, which the trim removes; a
    // link with arguments keeps them and so never equals a bare target.
    const QString wanted = target.trimmed();
    for (const QString &file : files) {
        if (SamePath(GetLinkCommand(file).trimmed(), wanted)) {
            if (QDir::cleanPath(file) != QDir::cleanPath(keep))
                platform::ConfinedFolder(programs).Remove(file);
            // The search ends at the first match, whether that link was removed or was `keep`.
            return;
        }
    }
}

bool ShellOps::RenameDesktopLink(const QString &target, const QString &newLinkName)
{
    // The all-users desktop and the user's are one folder here, so the
    // second pass of the original has nothing left to find.
    const QString folder = GetDesktopFolder();
    // Only the first link found is renamed, in the file system's listing order.
    const QStringList links = folder.isEmpty() ? QStringList() : FindLinksTo(folder, target, QString());
    const std::optional<QString> newPath = LinkPath(folder, newLinkName);
    if (links.isEmpty() || !newPath)
        return false;
    const QString &old = links.front();
    const std::optional<DesktopEntry> entry = DesktopEntry::Read(old);
    if (!entry)
        return false;
    const QByteArray renamed = desktopentry::WithName(entry->Bytes(), newLinkName);
    // With the same file name, the file is rewritten in place only when the shown name changes; an
    // unchanged entry counts as renamed.
    if (QFileInfo(old).fileName() == QFileInfo(*newPath).fileName())
        return renamed == entry->Bytes() || desktopentry::WriteEntryFile(old, renamed, folder);
    // A file of that name stays, as a rename onto it would fail.
    if (QFileInfo::exists(*newPath) || QFileInfo(*newPath).isSymLink()
        || !desktopentry::WriteEntryFile(*newPath, renamed, folder))
        return false;
    // The old file is removed only after the new one is saved.
    platform::ConfinedFolder(folder).Remove(old);
    return true;
}

QString ShellOps::GetLinkCommand(const QString &linkFile)
{
    const std::optional<DesktopEntry> entry = DesktopEntry::Read(linkFile);
    const QStringList command = entry ? entry->Command() : QStringList();
    if (command.isEmpty())
        return {};
    // Example: Exec "run -a b" gives "run -a b", and Exec "run" gives "run " with a trailing
    // blank; words are joined without their quotes.
    return command.front() + u' ' + command.mid(1).join(u' ');
}

QStringList ShellOps::ListFilesDeep(const QString &folder)
{
    QStringList files;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            files += ListFilesDeep(entry.filePath());
        else if (entry.isFile())
            files += entry.filePath();
    }
    return files;
}
