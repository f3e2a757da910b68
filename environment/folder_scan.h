#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// One entry of a folder listing. Also the base of the remote-file record,
// which keeps the server's copy of a file in the same fields.
struct TMySearchRec {
    int32_t Time = 0;  // last write, packed DOS date and time (local)
    int64_t Size = 0;
    int32_t Attr = 0;
    QString Name;
    // Absolute with a trailing "/", or relative to the scanner's BaseDir.
    QString Dir;

    // Dir with a trailing "/" followed by Name, or Name alone when Dir is empty.
    QString GetFullPath() const;
};

// Recursive folder scan. Options are public fields set between construction
// and a search; results accumulate in Files over several searches.
class TSkanujKatalog {
public:
    QString Mask = QStringLiteral("*.*");
    bool Recurse = true;
    bool StopAtFirst = true;
    uint32_t MaxDepth = 0;   // starting folder is level 1; 0 = no limit
    QString BaseDir;
    bool CountStats = false;
    int64_t FileCount = 0;
    int64_t TotalSize = 0;
    int64_t DirCount = 0;
    std::function<void(const TMySearchRec &)> OnFile;
    std::function<void(size_t)> OnFileAdded;
    std::vector<TMySearchRec> Files;

    // Appends every file below the folder that matches Mask: a folder's files
    // before those of its sub-folders.
    void ScanFolder(const QString &folder);
    // Appends the files and folders named `name`, or whose full path is
    // `name`; returns how many this call appended.
    int FindFiles(const QString &folder, const QString &name);

private:
    void Scan(const QString &folder, uint32_t depth);
    int Find(const QString &folder, const QString &name, uint32_t depth);
    bool EnterLevel(uint32_t &depth) const;
};
