#pragma once

#include "connection/remote_file.h"
#include "environment/folder_scan.h"
#include "platform/file_version.h"

#include <QString>

#include <cstdint>
#include <vector>

using TRFilesVector = std::vector<TRemoteFile>;

namespace Quillon {

// A database of an installed product: a folder and the ini file that names
// it. Which ini file was found decides the kind. Value type: the update
// lists keep copies.
class TABazaDanych {
public:
    // Which ini file decided the kind.
    static constexpr int32_t kNamedIni = 3;      // the ini path the caller gave
    static constexpr int32_t kGeneral = 0;       // "baza.ini"; has a price-list version
    static constexpr int32_t kInteriors = 2;     // "ferrin.ini"
    static constexpr int32_t kAppliances = 1;    // "agd.ini"
    static constexpr int32_t kNoIni = -1;        // none found

    // `iniPath` may be empty. Never fails: a missing or unreadable ini file
    // gives empty texts.
    TABazaDanych(const QString &folder, const QString &iniPath);

    int32_t Kind = kNoIni;
    QString IniPath;   // the ini file found; empty when none
    QString Folder;    // ends with a separator
    QString Baza;      // [info] BAZA
    QString Data;      // [info] DATA
    TFileVersion Version;  // price-list version of a general database
    bool Packed = false;   // the ini file has a section PAKER
};

// The plain local descriptor of a product's database list.
class TBazaDanych : public TABazaDanych {
public:
    using TABazaDanych::TABazaDanych;
};

// A database group that the server may update: the descriptor with every
// file below its folder and the server's files that are newer.
class TRBazaDanych : public TABazaDanych {
public:
    TRBazaDanych(const QString &folder, const QString &iniPath);

    // Whether the server's file is newer than the local file of the same
    // folder and name: local time + tolerance < remote time, on the packed
    // DOS date-times taken as signed numbers (the tolerance is added to the
    // packed number, not to seconds). True when there is no such local file.
    bool NeedsUpdate(const TMySearchRec &remote, int32_t tolerance) const;

    // Whether the group's files take part in downloads and installations.
    // Files packed in a database's own archive need the archive library,
    // which this system does not have, so no group is enabled.
    bool Enabled = false;
    std::vector<TMySearchRec> LocalFiles;
    TRFilesVector UpdateFiles;
};

} // namespace Quillon

using TDBVector = std::vector<Quillon::TBazaDanych>;
using TRDBVector = std::vector<Quillon::TRBazaDanych>;
