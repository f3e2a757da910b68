/*
 * Lists one folder's entries whose names match a Windows-style mask and gives each a name, a size,
 * a packed DOS time and attribute bits. FindEntries reads the folder with readdir and skips "."
 * and "..". It tests each name with MatchesMask and builds the entry from a QFileInfo of
 * folder/name. MatchesMask settles "*", "*.*" and a trailing ".*" before the general wildcard
 * match.
 */
#include "platform/find_files.h"

#include "platform/dos_datetime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>

namespace platform {

namespace {

// Greedy match with back-tracking to the last "*": linear in practice and
// never recursive, whatever the mask.
bool MatchWildcards(const QString &name, const QString &mask)
{
    // m walks the mask and n the name; starM is the last "*" seen and starN is where in the name
    // that star's match currently ends.
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starM = m++;
            starN = n;
        } else if (m < mask.size()
                   && (mask[m] == QLatin1Char('?') || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++n;
            ++m;
        } else if (starM >= 0) {
            // Nothing fits here, so the last "*" takes one more name character and the mask
            // resumes just after it. For "aXb" against "*b", the star grows from "" to "a" to "aX"
            // before "b" matches.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end of the mask match the empty rest of the name.
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

FoundEntry MakeEntry(const QString &folder, const QString &name)
{
    const QFileInfo info(folder + QLatin1Char('/') + name);
    FoundEntry entry;
    entry.name = name;
    entry.time = DateTimeToFileDate(info.lastModified());
    if (info.isDir()) {
        entry.attr |= faDirectory;
    } else {
        // Only files get a size; a folder's entry keeps size 0.
        entry.size = info.size();
        entry.attr |= faArchive;
    }
    if (name.startsWith(QLatin1Char('.')))
        entry.attr |= faHidden;
    if (!info.isWritable())
        entry.attr |= faReadOnly;
    return entry;
}

} // namespace

bool MatchesMask(const QString &name, const QString &mask)
{
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
        return true;
    // A mask ending in ".*" also matches names without any extension.
    if (mask.endsWith(QLatin1String(".*")) && !name.contains(QLatin1Char('.'))
        && MatchWildcards(name, mask.chopped(2)))
        return true;
    return MatchWildcards(name, mask);
}

QList<FoundEntry> FindEntries(const QString &folder, const QString &mask)
{
    QList<FoundEntry> entries;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return entries;
    while (const dirent *d = ::readdir(dir)) {
        const QString name = QFile::decodeName(d->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (MatchesMask(name, mask))
            entries.append(MakeEntry(folder, name));
    }
    ::closedir(dir);
    return entries;
}

} // namespace platform
