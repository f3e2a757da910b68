#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// The file-search calls of the original (FindFirst/FindNext): one folder's
// entries with their attributes, matched against a Windows file mask.
namespace platform {

// The attribute bits the program tests.
enum FileAttribute : uint32_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
};

struct FoundEntry {
    QString name;
    int64_t size = 0;
    uint32_t time = 0; // packed DOS date and time, local
    uint32_t attr = 0;
};

// Windows mask matching: "*" and "?" wildcards, letter case ignored, and
// "*.*" matching every name, with or without a dot.
bool MatchesMask(const QString &name, const QString &mask);

// The entries of `folder` whose names match `mask`, in the file system's
// order, without "." and "..". Names starting with "." count as hidden;
// nothing is a system file here.
QList<FoundEntry> FindEntries(const QString &folder, const QString &mask);

} // namespace platform
