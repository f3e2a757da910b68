#pragma once

#include "products/aplikacja.h"
#include "products/aplikacja3.h"
#include "products/tile_price_database.h"

// The tile and bathroom design program in its three generations.

class TZorvLumio : public TAplikacja {
public:
    explicit TZorvLumio(const QString &productFolder);
    // After a successful check also reads the product's databases.
    void AfterConstruction() override;
    // Appends a descriptor for every ini file in "plytki" and its direct
    // sub-folders; returns the size of the list.
    int ReadDatabases() override;
    // The program files, then the producers' price databases of "plytki"
    // against the tile lists the index reply names in "zorvlumio_plytki",
    // once per run: later checks keep the price databases found then. A
    // date no reader takes leaves out its producer with a line in the log.
    bool CheckForUpdates() override;
    // Program files and the tiles of every listed price database.
    int GetUpdateCount() override;
    int GetProductType() const override { return 1; }
    QString GetShortCode() const override { return QStringLiteral("ZL"); }
    QString GetDisplayName(bool withGeneration) const override;
    QString GetExeName() const override;
    EProductLine GetProductLine() const override { return EProductLine::ZorvLumio; }

    // The producers' price databases that have tiles to update.
    std::vector<TRLumioBazaDanych> TilePriceDatabases;

private:
    bool pricesChecked_ = false;
};

class TZorvLumio2 : public TAplikacja2 {
public:
    explicit TZorvLumio2(const QString &productFolder);
    void AfterConstruction() override;
    bool CheckForUpdates() override;
    int GetUpdateCount() override;
    int GetProductType() const override { return 1; }
    QString GetShortCode() const override { return QStringLiteral("ZL"); }
    QString GetDisplayName(bool withGeneration) const override;
    QString GetExeName() const override;
    EProductLine GetProductLine() const override { return EProductLine::ZorvLumio; }
};

class TZorvLumio3 : public TAplikacja3 {
public:
    TZorvLumio3(const QString &productFolder, const QString &editionName);
    void AfterConstruction() override;
    bool CheckForUpdates() override;
    int GetProductType() const override { return 1; }
    QString GetShortCode() const override { return QStringLiteral("ZL"); }
    QString GetDisplayName(bool withGeneration) const override;
    QString GetExeName() const override;
    EProductLine GetProductLine() const override { return EProductLine::ZorvLumio; }
};
