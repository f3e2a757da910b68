#pragma once

#include "connection/remote_file.h"
#include "platform/file_version.h"

#include <QString>

#include <cstdint>
#include <vector>

class TMyIniFile;

// One database package of the server's database list: the package file as it
// lies in RemoteDir on the server, its companion ini, the product versions it
// fits and what the user chose to do with it. The package is fetched as it is
// (no gzip copy), straight into the target file.
class TRemoteBase : public TRemoteFile {
public:
    TRemoteBase();
    TRemoteBase(const TRemoteBase &) = default;
    TRemoteBase &operator=(const TRemoteBase &) = default;
    // Deletes the downloaded package and ini once they have been installed.
    ~TRemoteBase() override;

    // The package file in ranges, resumed at a whole range.
    bool DownloadInChunks(const QString &baseFolder) override;
    // The same, resumed at the exact number of bytes already present.
    bool ResumeInChunks(const QString &baseFolder) override;
    // Called by the download manager once the database is installed.
    virtual bool AfterInstall();
    // The package (ranged, then in one request) and then its ini. Afterwards
    // the downloaded flag says that the package verified and the ini is there,
    // and DownloadFailure why not.
    virtual void DownloadWithIni(const QString &baseFolder);
    // What the last DownloadWithIni met that did not come: the package's
    // last failed request ("<answer> from <address>"), else the ini's; empty
    // when both came, or when no request said why (a stop, a refusal).
    const QString &DownloadFailure() const { return downloadFailure_; }

    // Fills the record from section "base<number>" of the database list.
    // False (with a line in the program log) when the section's names or
    // digests fail CheckServerFields; such a record must not be listed.
    bool ReadFromIni(int number, const TMyIniFile &reply);
    // The same with the list's source address (WebSource's URL, which every
    // package's addresses begin with) read once for the whole list.
    bool ReadFromIni(int number, const TMyIniFile &reply, const QString &source);
    static QString SourceOf(const TMyIniFile &reply);

    QString GetDisplayName() const { return DisplayName; }
    // The name the user knows the database by, in the tree and in every
    // message and result: its display name, else its file's name.
    QString ShownName() const { return DisplayName.isEmpty() ? Name : DisplayName; }
    void SetDisplayName(const QString &name) { DisplayName = name; }
    void SetIniName(const QString &name) { BaseIniName = name; }
    QString GetTimeText() const { return TimeText; }
    void SetTimeText(const QString &text) { TimeText = text; }
    int32_t GetOriginalSize() const { return OriginalSize; }
    int32_t GetProgram() const { return Program; }
    bool IsProgramFour() const { return ProgramFour; }
    void SetCategory(int32_t category) { category_ = category; }
    int32_t GetCategory() const { return category_; }
    // Once installed, the destructor deletes the download and its ini.
    void MarkInstalled() { installed_ = true; }
    bool IsInstallPending() const { return installPending_; }
    // False also sets the install choice to 2 (nothing).
    void SetInstallPending(bool pending);
    bool IsDownloadPending() const { return downloadPending_; }
    void SetDownloadPending(bool pending) { downloadPending_ = pending; }

    // BaseIniName alone when Dir is empty, else Dir + "/" + the trimmed name.
    QString GetIniPath() const;
    bool IsRequiredFilePresent() const;
    // Whether the database fits a product of `version` (strictly between
    // VersionFrom and, when given, VersionTo).
    bool IsApplicable(const TFileVersion &version) const;

    // The companion ini into the download folder unless a good copy is
    // there; sets IsIniDownloaded, not the package's downloaded flag. Throws
    // Exception when the folder cannot be created or an old copy removed.
    bool DownloadIni(const QString &baseFolder);
    bool IsIniDownloaded() const { return iniDownloaded_; }
    void PrepareInstall();
    bool IsIniDownloadedIn(const QString &folder, bool force);
    // The downloaded ini at `path` checked as every download is: its MD5
    // against IniMD5 when the list gives one, and its size against what the
    // ini reader takes whole.
    bool IsIniIntact(const QString &path) const;
    // The same of an open file, read from its start.
    bool IsIniIntactOpen(int fd) const;
    bool IsIniDownloadedInAny(const std::vector<QString> &folders, bool force);
    // Package and ini, each possibly in another of the folders.
    bool IsDownloadedInAny(const std::vector<QString> &folders, bool force);

    // The database list's fields.
    QString DisplayName;
    int32_t Program = -1;
    QString BaseIniName;
    QString TimeText;         // "yyyy-mm-dd", the list is ordered by it
    QString IniMD5;           // empty: no check
    bool HasVersionTo = false;
    bool Pakiet = true;
    bool Force = false;
    bool ProgramFour = false;
    TFileVersion VersionFrom;
    TFileVersion VersionTo;   // valid when HasVersionTo
    QString IniURL;
    QString IniPath;          // where the downloaded ini lies
    QString Opis;
    // Entered by a product's own database check rather than read from the
    // list; State then says whether the installed copy is current.
    bool ProductCheck = false;

    // The install record, filled by PrepareInstall.
    QString InstallDatabasePath;
    QString InstallArchivePath;
    QString InstallIniPath;
    int32_t InstallSize = 0;
    int32_t InstallChoice = 1; // 0 replace the installed database, 1 add it, 2 nothing

    // CheckServerFields and the database's own names and digests.
    bool CheckBaseFields(QString *reason) const;

private:
    bool DownloadPackage(const QString &baseFolder, bool exact);
    bool FinishPackage(int64_t total);
    // Logs and refuses a package whose names or digests fail the checks.
    bool RefuseUnsafeBase(const char *operation) const;

    bool iniDownloaded_ = false;
    QString downloadFailure_;
    bool installPending_ = false;
    bool downloadPending_ = false;
    int32_t category_ = -1;
};
