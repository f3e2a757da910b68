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
    // The program files as the first generation installs them, then the
    // downloaded installers among them: packages (".msi") through the
    // settings' PackageLauncher, programs (".exe", each verified by size and
    // MD5) through ProgramLauncher. A started program leaves the list and
    // makes the result true; one that cannot be started ends the walk with
    // false. A package stays listed; one not started makes the result false.
    bool InstallUpdates(const TStatusText &status) override;
    bool IsUpdatedEdition() const override;
    QString GetEditionDir() const override;

    // The tile databases that the server's index reply offers, each as the
    // database and its companion ini in the tile folder; once per object,
    // later calls answer whether anything waits. Not with /skipdb.
    bool CheckTileDatabases();

    bool TilesChecked = false;
    // Nothing in this system recognises the updated edition, so it stays false.
    bool Edition = false;
    QString TileFolder;  // ends with a separator

private:
    // A registered folder names a place of its own, which the records of the
    // tile databases are installed into; the default lies in the product.
    bool IsTileFolderAbsolute() const;
    // A record of the tile folder to be fetched whole from `url`.
    TRemoteFile TileRecord(const QString &url) const;
    // Starts one downloaded program installer through the launcher; false,
    // with the reason in the log, when it is not started.
    bool StartProgramInstaller(TRemoteFile &file, const TStatusText &status);
};
