#pragma once

#include "products/aplikacja.h"

#include <memory>
#include <vector>

class TBaza;
class TDM;
class TTileEngineFactory;

// Base of the second and third generation: adds the tile folder into which
// the server's tile databases go, and the edition flag.
class TAplikacja2 : public TAplikacja {
public:
    // The tile folder is the last folder registered for tile databases, or
    // "plytki/" of the product when none is registered.
    TAplikacja2(const QString &productFolder, const QString &sectionName);
    ~TAplikacja2() override;

    // Scans the product's tile and grout databases (again); 0 with /skipdb
    // or when the scan fails. A damaged database is left out with a log line.
    int ReadDatabases() override;
    // The product's tile databases, scanned at the first call; null with
    // /skipdb.
    TDM *TileDatabases();

    bool CheckForUpdates() override;
    // The program files as the first generation installs them, then the
    // downloaded installers among them, then the tile databases the server
    // marked for an update from its remote base (see UpdateTileDatabases).
    // Installers: packages (".msi") through the
    // settings' PackageLauncher, programs (".exe", each verified by size and
    // MD5) through ProgramLauncher. A started program leaves the list and
    // makes the result true; one that cannot be started ends the walk with
    // false. A package stays listed; one not started makes the result false.
    bool InstallUpdates(const TStatusText &status) override;
    bool IsUpdatedEdition() const override;
    QString GetEditionDir() const override;

    // The tile databases that the server's index reply offers, each as the
    // database and its companion ini in the tile folder; once per object,
    // later calls answer whether anything waits. Not with /skipdb. A local
    // base of the entry's id whose date is older than the entry's DATA, and
    // for which the entry names a server database ("fdb://" + connection
    // string) as dbURI, is marked for an update from it.
    bool CheckTileDatabases();

    // What an update from a remote base brought, for the product's report.
    struct TTileUpdate {
        QString Name; // display name, "producer (date)"
        int Id = 0;
        int Collections = 0;
        int Tiles = 0;
    };
    std::vector<TTileUpdate> TileUpdates;
    // The engines of the tile databases; made from the settings at the
    // first need when not set.
    std::shared_ptr<const TTileEngineFactory> TileEngines;

    bool TilesChecked = false;
    // Nothing in this system recognises the updated edition, so it stays false.
    bool Edition = false;
    QString TileFolder;  // ends with a separator

private:
    // Each pending base in turn; a failure closes that base, is traced,
    // logged with the base's name, listed in InPlaceUpdates, and shown to
    // the user once per product object.
    void UpdateTileDatabases();
    void UpdateTileDatabase(TBaza &base, const QString &name);
    void ReportTileError(const QString &name, const QString &message);
    // Something that failed after a base's update was committed.
    void LogTileWarning(const QString &name, const QString &warning);
    // The entry of the server's tile section for database `id`.
    void MarkTileUpdate(int id, const TMyIniFile::SectionBody *body);
    // The downloaded installers, after the program files whose outcome is
    // `result`; false when a program installer is missing or does not start.
    bool StartInstallers(const TStatusText &status, bool result);

    std::unique_ptr<TDM> tileDatabases_;
    bool tileErrorShown_ = false;

    // A registered folder names a place of its own, which the records of the
    // tile databases are installed into; the default lies in the product.
    bool IsTileFolderAbsolute() const;
    // A record of the tile folder to be fetched whole from `url`.
    TRemoteFile TileRecord(const QString &url) const;
    // Starts one downloaded program installer through the launcher; false,
    // with the reason in the log, when it is not started.
    bool StartProgramInstaller(TRemoteFile &file, const TStatusText &status);
};
