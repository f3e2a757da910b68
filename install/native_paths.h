#pragma once

#include "platform/folder_listing.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <filesystem>
#include <system_error>
#include <vector>

// Paths between Qt texts and the file system's bytes, for the file and
// archive operations.
namespace nativepath {

inline QByteArray Encode(const QString &path)
{
    return QFile::encodeName(path);
}

inline std::filesystem::path ToFs(const QString &path)
{
    return std::filesystem::path(Encode(path).toStdString());
}

inline QString FromFs(const std::filesystem::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// "/a/b/" -> "/a/b"; the root stays "/".
inline QString WithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}


// A folder itself, not a link to one; "link/" counts as the link.
inline bool IsRealFolder(const QString &path)
{
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::symlink_status(ToFs(WithoutTrailingSlash(path)), error));
}

// One entry of a folder as read before anything in it changes; a link is an
// entry of its own, never the thing it points at.
struct FolderEntry {
    QString path;
    QString name;
    platform::EntryKind kind = platform::EntryKind::Unknown;
};

// Nothing when the folder cannot be read.
inline std::vector<FolderEntry> ReadFolder(const QString &folder)
{
    std::vector<FolderEntry> entries;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const platform::FolderItem &item : platform::ListFolder(folder).value_or(std::vector<platform::FolderItem> {})) {
        const QString name = QFile::decodeName(item.name);
        entries.push_back({prefix + name, name, item.kind});
    }
    return entries;
}

} // namespace nativepath
