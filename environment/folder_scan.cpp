/*
 * Lists folders into TMySearchRec records. Scan takes a folder's matching files before entering
 * its sub-folders. Find tests every entry by name or by full path and enters each sub-folder right
 * after meeting it. Both share EnterLevel for the depth limit and CanDescend to skip linked
 * folders. Hidden and system entries are never entered, and Find never matches them.
 */
#include "environment/folder_scan.h"

#include "platform/find_files.h"
#include "platform/safe_path.h"

#include <QDir>
#include <QFileInfo>

using platform::FoundEntry;

namespace {

bool IsHiddenOrSystem(const FoundEntry &entry)
{
    return (entry.attr & (platform::faHidden | platform::faSysFile)) != 0;
}

// A linked folder is listed but not entered: a link that points back up the
// tree would otherwise make the scan endless.
bool CanDescend(const QString &folder, const FoundEntry &entry)
{
    return (entry.attr & platform::faDirectory) && !QFileInfo(folder + QLatin1Char('/') + entry.name).isSymLink();
}

QString Normalized(const QString &path)
{
    QString result = path;
    // Backslashes become slashes so that a name written in Windows style can match the
    // slash-separated paths built here.
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

TMySearchRec MakeRecord(const QString &baseDir, const QString &folder, const FoundEntry &entry)
{
    TMySearchRec rec;
    rec.Time = static_cast<int32_t>(entry.time);
    rec.Size = entry.size;
    rec.Attr = static_cast<int32_t>(entry.attr);
    rec.Name = entry.name;
    // Without a BaseDir the folder is kept absolute. With BaseDir "/data", folder "/data/a" gives
    // Dir "a", and "/data" itself gives an empty Dir, so GetFullPath returns the bare name.
    if (baseDir.isEmpty()) {
        rec.Dir = platform::WithTrailingSlash(folder);
    } else {
        const QString relative = QDir(baseDir).relativeFilePath(folder);
        rec.Dir = relative == QLatin1String(".") ? QString() : relative;
    }
    return rec;
}

} // namespace

QString TMySearchRec::GetFullPath() const
{
    if (Dir.isEmpty())
        return Name;
    return platform::WithTrailingSlash(Dir) + Name;
}

bool TSkanujKatalog::EnterLevel(uint32_t &depth) const
{
    // With no limit the depth is not counted at all.
    if (MaxDepth == 0)
        return true;
    // depth is each call's own copy, so sibling folders share one level. With MaxDepth 2, the
    // start folder reaches 1, its sub-folders 2, and theirs are refused at 3.
    ++depth;
    return depth <= MaxDepth;
}

void TSkanujKatalog::ScanFolder(const QString &folder)
{
    Scan(folder, 0);
}

void TSkanujKatalog::Scan(const QString &folder, uint32_t depth)
{
    if (!EnterLevel(depth))
        return;
    for (const FoundEntry &entry : platform::FindEntries(folder, Mask)) {
        // Folders are left out here even when they match Mask. The second pass lists all entries
        // with "*.*", since a sub-folder need not match Mask.
        if (entry.attr & platform::faDirectory)
            continue;
        Files.push_back(MakeRecord(BaseDir, folder, entry));
        if (CountStats) {
            ++FileCount;
            TotalSize += entry.size;
        }
        if (OnFile)
            OnFile(Files.back());
        if (OnFileAdded)
            OnFileAdded(Files.size() - 1);
    }
    if (!Recurse)
        return;
    for (const FoundEntry &entry : platform::FindEntries(folder, QStringLiteral("*.*"))) {
        if (IsHiddenOrSystem(entry) || !CanDescend(folder, entry))
            continue;
        Scan(folder + QLatin1Char('/') + entry.name, depth);
        if (CountStats)
            ++DirCount;
    }
}

int TSkanujKatalog::FindFiles(const QString &folder, const QString &name)
{
    return Find(folder, name, 0);
}

int TSkanujKatalog::Find(const QString &folder, const QString &name, uint32_t depth)
{
    if (!EnterLevel(depth))
        return 0;
    const QString wanted = Normalized(name);
    int count = 0;
    for (const FoundEntry &entry : platform::FindEntries(folder, QStringLiteral("*.*"))) {
        if (IsHiddenOrSystem(entry))
            continue;
        TMySearchRec rec = MakeRecord(BaseDir, folder, entry);
        // Folders are not skipped, so a folder may match as well as a file.
        if (rec.Name.compare(wanted, Qt::CaseInsensitive) == 0
            || rec.GetFullPath().compare(wanted, Qt::CaseInsensitive) == 0) {
            Files.push_back(std::move(rec));
            ++count;
            // This returns only from the current level; a caller one level up adds the count and
            // goes on with its own entries.
            if (StopAtFirst)
                return count;
        }
        // Descending right after each entry gives depth-first order, unlike Scan.
        if (Recurse && CanDescend(folder, entry))
            count += Find(folder + QLatin1Char('/') + entry.name, name, depth);
    }
    return count;
}
