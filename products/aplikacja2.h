#pragma once

#include "products/aplikacja.h"

// Base of the second and third generation: adds the tile folder into which
// the server's tile databases go, and the edition flag.
class TAplikacja2 : public TAplikacja {
public:
    // The tile folder is the last folder registered for tile databases, or
    // "plytki/" of the product when none is registered.
    TAplikacja2(const QString &productFolder, const QString &sectionName);

    bool CheckForUpdates() override;
    bool InstallUpdates(const TStatusText &status) override;
    bool IsUpdatedEdition() const override;
    QString GetEditionDir() const override;

    // The check of the tile databases that the server offers.
    bool CheckTileDatabases();

    bool TilesChecked = false;
    // Nothing in this system recognises the updated edition, so it stays false.
    bool Edition = false;
    QString TileFolder;  // ends with a separator
};
