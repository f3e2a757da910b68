#pragma once

#include "products/aplikacja2.h"

// Base of the third generation, which keeps its program in an edition folder
// inside the product folder.
class TAplikacja3 : public TAplikacja2 {
public:
    // `editionName` is the download manager's edition folder name; it comes
    // from the server, so a name that would leave the product folder is
    // replaced by the default.
    TAplikacja3(const QString &productFolder, const QString &editionName, const QString &sectionName);

    // The product folder, the edition folder name and a separator.
    static QString MakeEditionFolder(const QString &productFolder, const QString &editionName);

    bool CheckForUpdates() override;
    bool InstallUpdates(const TStatusText &status) override;
    bool IsUpdatedEdition() const override;
    // Always the default edition folder, whatever name the object was built with.
    QString GetEditionDir() const override;

    QString EditionFolder;
};
