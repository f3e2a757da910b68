// The common base and the second and third generation's bases; MakeProduct runs both construction
// phases. The second generation's tile folder is deliberately the last of the registered tile
// database folders (the product's "plytki/" when none is registered), not the first: keep it so.
#pragma once

#include "connection/my_ini_file.h"
#include "environment/product_lines.h"
#include "products/database_descriptors.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

// The keys of a product's section of the server's index reply. Only URL is
// used: it is put before the remote name of every file of the file list.
struct TWebSource {
    QString FileListURL;
    QString ReportURL;
    QString Username;
    QString Password;
    QString URL;
};

// Where an installation shows what it is doing; may be empty.
using TStatusText = std::function<void(const QString &text)>;

// One installed design program in its folder. Everything that differs
// between products, generations and editions is a virtual operation; the
// constants of a product class are one-line overrides.
//
// Construction has two phases: the constructor takes the folder, then
// AfterConstruction checks that the product's own modules are there and
// rejects the folder by throwing. MakeProduct runs both, so a rejected object
// is released before anyone can hold it.
class TAplikacja {
public:
    // `productFolder` ends with a separator; `sectionName` is the product's
    // section of the index reply. Reads the product's interface language from
    // its jezyk.ini; a jezyk.ini that cannot be read throws EFOpenError.
    TAplikacja(const QString &productFolder, const QString &sectionName);
    virtual ~TAplikacja();
    TAplikacja(const TAplikacja &) = delete;
    TAplikacja &operator=(const TAplikacja &) = delete;

    // Checks the product's modules and records WersjaKafli; throws to reject
    // the folder, after writing the reason to the product-check log.
    virtual void AfterConstruction() {}

    // The family's operations, in their fixed order.
    virtual int ReadDatabases();
    virtual bool CheckForUpdates() = 0;
    virtual bool DownloadUpdates(int unused);
    virtual bool InstallUpdates(const TStatusText &status);
    virtual int GetUpdateCount();
    virtual int GetFileCopyCount();
    virtual bool IsUpdatedEdition() const;
    virtual int GetProductType() const = 0;  // 0 kitchens, 1 tiles, 2 professional tiles, 3 interiors
    virtual bool CanInstallUpdates();
    virtual bool IsChecked() const;
    virtual QString GetShortCode() const = 0;
    virtual QString GetEditionDir() const;
    virtual QString GetDisplayName(bool withGeneration) const = 0;
    virtual QString GetExeName() const = 0;
    // The tile module of the program folder as "major.minor"; "0.0" when it
    // cannot be read.
    virtual QString GetTilesVersion() const;
    // The same, the kitchen products' major number raised by 4.
    virtual QString GetProgramVersion() const;
    // The updater's folder followed by the edition folder, ending with "/":
    // the updater runs from the folder of the product it serves.
    virtual QString GetProgramDir() const;
    // The updater's folder, ending with "/".
    virtual QString GetExeDir() const;
    // Display name without generation, a blank and the program version.
    virtual QString GetTitle() const;
    virtual EProductLine GetProductLine() const = 0;

    // Compares the product's files with the server's file list, named in the
    // index reply's section `section`, and fills FilesToUpdate; once per run,
    // later calls answer from the result. True when something is newer.
    bool CheckFileList(const QString &section);
    // WebSource from a section of the index reply; nothing without one.
    void SetWebSource(const TMyIniFile::SectionBody *body);
    static void FillWebSource(TWebSource &source, const TMyIniFile::SectionBody *body);
    // After an installed database file: its companion ini gets the file's
    // date. False, with a line in the program log, when the companion could
    // not be written; never throws.
    bool StampDatabaseIni(const TRemoteFile &file) const;

    QString SectionName;
    bool Checked = false;
    TRFilesVector FilesToUpdate;
    TDBVector LocalDatabases;
    TRDBVector DatabaseGroups;
    QString ProductFolder;
    QString Language;   // "domyslny" of the product's jezyk.ini, e.g. "lang3"
    bool Selected = false;
    TFileVersion WersjaKafli;
    TWebSource WebSource;
    // The databases InstallUpdates updated in place besides the files (the
    // tile bases of the second generation, from their remote bases), by the
    // names the user knows them by: those that went in and those that
    // failed. The caller takes them for the run's report.
    struct TInPlaceUpdates {
        QStringList updated;
        QStringList failed;
    };
    TInPlaceUpdates InPlaceUpdates;
    // The files the last DownloadUpdates could not bring, each as
    // "<name> (download: <why>)". Written by the worker while its job runs,
    // read by the main thread once the job is done, as FilesToUpdate is.
    QStringList DownloadFailures;

    // The state text of a remote tile picture that must be fetched whole.
    static const QString OutdatedState;

protected:
    // The tile module's version from the program folder, or nothing.
    bool ReadTilesVersion(TFileVersion &version) const;

private:
    // What became of one file of a download.
    enum class TFileDownload { Done, Failed, LeftOut };
    TFileDownload DownloadFile(TRemoteFile &file);
    void NoteDownloadFailure(const TRemoteFile &file, const QString &raised);
    void ReportAndKeepLeftovers();
};

// Whether the system predates the elevation of installers; never here.
bool IsOldWindows();

// Builds a product in both phases; an exception of AfterConstruction leaves
// with the object already released.
template <class T, class... Args>
std::shared_ptr<T> MakeProduct(Args &&...args)
{
    auto product = std::make_shared<T>(std::forward<Args>(args)...);
    product->AfterConstruction();
    return product;
}

// A user text by number; empty before the texts are loaded.
QString ProductText(int number);
