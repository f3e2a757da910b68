#pragma once

#include "tiledb/baza.h"
#include "tiledb/dm_fugi.h"
#include "tiledb/tile_engines.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Order of database paths in a scan: by base name (the file name without
// folder and extension, letters A to Z without regard to case), then by the
// extension's rank: .fdb, .mdb, .ini, .xdb, .cdb, any other. Paths equal in
// both are equivalent whatever their folders.
struct TFileNameSort {
    bool operator()(const QString &a, const QString &b) const;
};

// The tile and grout databases of one installed product: one TBaza per
// distinct database id with a display name "Name (Date)", and one TdmFugi per
// distinct grout database.
class TDM {
public:
    explicit TDM(std::shared_ptr<const TTileEngineFactory> engines = std::make_shared<TTileEngineFactory>());
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // Rebuilds the tile bases from the registered tile folders (or
    // ProgramDir's "plytki") and adds the grout bases of ProgramDir's "fugi".
    // A database whose identity cannot be read is left out with a trace line
    // and its path in Damaged; the others are still scanned. Returns the
    // number of tile bases kept.
    int ScanDatabases();
    // The last kept base whose identity id is `id`, or null.
    TBaza *FindBase(int id);
    TdmFugi *FindGroutBase(int id);
    // The folders scanned for tile databases: the registered ones, or
    // ProgramDir's "plytki" when none is registered.
    QStringList TileFolders() const;

    std::vector<std::unique_ptr<TBaza>> Bases;
    // "Name (Date)" of each kept base, in the order of Bases (BaseNames[i]
    // names Bases[i]).
    QStringList BaseNames;
    QStringList Skipped;
    // "path: message" of each database left out because it failed.
    QStringList Damaged;
    QString ProgramDir;
    std::vector<std::unique_ptr<TdmFugi>> Grouts;
    QStringList GroutNames;
    TdmFugi *UserGrout = nullptr;

private:
    void ScanTileBase(const QString &path);
    void ScanGroutBase(const QString &path);
    void LeaveOut(const QString &path, const QString &message);

    std::shared_ptr<const TTileEngineFactory> engines_;
};
