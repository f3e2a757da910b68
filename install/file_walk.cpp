/*
 * Walks a path depth first, taking each folder's entries in listing order, and hands each matching
 * regular file to the callback.
 */
#include "install/file_walk.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

void VisitFilesWithSuffix(const QString &path, const QString &suffix, const std::function<void(const QString &)> &visit)
{
    try {
        const QFileInfo info(path);
        // Tested before isDir, because QFileInfo follows a link and reports a link to a folder as
        // a folder.
        if (info.isSymLink())
            return;
        if (info.isDir()) {
            const QFileInfoList entries = QDir(path).entryInfoList(
                QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
            for (const QFileInfo &entry : entries)
                VisitFilesWithSuffix(entry.filePath(), suffix, visit);
        } else if (info.isFile() && info.suffix().compare(suffix, Qt::CaseInsensitive) == 0) {
            visit(path);
        }
    } catch (const std::exception &) {
        // One unreadable folder or unwritable file ends only its own level.
    }
}
