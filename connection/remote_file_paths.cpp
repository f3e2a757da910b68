/*
 * Holds the checks on server-given names and digests, and the folder steps shared by the
 * downloads: making and removing entries below a base folder without following a symbolic link.
 * Refusals go to the program log. MakeTargetFolder and RemoveOldCopy also throw Exception, so a
 * download stops before it writes.
 */
#include "connection/remote_file_paths.h"

#include "connection/remote_file.h"
#include "connection/ruv_dm.h"
#include "environment/own_texts.h"
#include "platform/confined_folder.h"
#include "platform/exceptions.h"
#include "platform/safe_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace remotepaths {

bool IsSafeName(QStringView name)
{
    // No count means the name failed the platform's safety test. A count of zero, such as for an
    // empty name, is refused too.
    const auto components = platform::SafeRelativeComponentCount(name);
    return components && *components > 0;
}

bool IsMd5Text(QStringView text)
{
    // Exactly 32 characters, each a digit or a letter from a to f in either case.
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](QChar c) {
               const char16_t u = c.unicode();
               return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
           });
}

bool StaysBelow(const QString &baseFolder, const QString &path, const char *operation)
{
    if (platform::StaysInsideOnDisk(baseFolder, path))
        return true;
    if (RuvDM) {
        RuvDM->Log(QStringLiteral("%1: refused '%2': a symbolic link leads out of '%3'")
                       .arg(QLatin1String(operation), path, baseFolder));
    }
    return false;
}

namespace {

// A write below the base that the confined folder refused, in the log.
void Refused(const char *operation, const platform::ConfinedFolder &base)
{
    if (RuvDM)
        RuvDM->Log(QStringLiteral("%1: refused: %2").arg(QLatin1String(operation), base.Error()));
}

bool EntryExists(const QString &path)
{
    struct stat status {};
    // lstat looks at a symbolic link itself, so a dangling link still counts as an entry to
    // remove.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

QString MakeTargetFolder(const TRemoteFile &record, const QString &baseFolder)
{
    const auto folder = record.DownloadFolder(baseFolder);
    // When DownloadFolder refuses the record, the error text shows the raw Dir joined to the base.
    const QString shown = folder.value_or(baseFolder + QLatin1Char('/') + record.Dir);
    if (!folder || !StaysBelow(baseFolder, *folder, "Download"))
        throw Exception(EnglishText(EOwnText::CannotCreateFolder).arg(shown));
    QDir().mkpath(baseFolder); // the base itself is ours to make
    const platform::ConfinedFolder base(baseFolder);
    if (!base.MakeFolders(*folder)) {
        Refused("Download", base);
        throw Exception(EnglishText(EOwnText::CannotCreateFolder).arg(shown));
    }
    return *folder;
}

bool RemoveBelow(const QString &baseFolder, const QString &path, const char *operation)
{
    // Nothing at the path counts as removed.
    if (!EntryExists(path))
        return true;
    const platform::ConfinedFolder base(baseFolder);
    // ENOENT after a failed remove means the entry vanished meanwhile, which also leaves nothing
    // behind.
    if (base.Remove(path) || errno == ENOENT)
        return true;
    Refused(operation, base);
    return false;
}

void RemoveOldCopy(const QString &baseFolder, const QString &path)
{
    if (!RemoveBelow(baseFolder, path, "Download"))
        throw Exception(EnglishText(EOwnText::CannotRemoveFile).arg(path));
}

} // namespace remotepaths
