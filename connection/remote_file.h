#pragma once

#include "environment/folder_scan.h"
#include "platform/file_descriptor.h"
#include "platform/file_identity.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TRuvDM;
class TStreamedUnpack;

// Size of one range of a ranged download, in bytes (decimal, as the download
// scripts count it).
inline constexpr int64_t kDownloadRangeSize = 25000000;

// How often one range is asked for before a ranged download gives up and
// keeps its partial file for a later resume, and how long it waits between
// attempts (the pause doubles after every failure up to the maximum). A stop
// request ends a pause at once.
struct TRangeRetryPolicy {
    int maxAttempts = 6;
    int firstPauseMs = 500;
    int maxPauseMs = 8000;
};
// Process-wide; tests shorten the pauses.
TRangeRetryPolicy &RangeRetryPolicy();
// Waits the policy's pause before the attempt that follows `failures` failed
// ones; false, at once, when a stop is asked for.
bool PauseBeforeRetry(const TRuvDM &dm, int failures);

// One file that the update server offers: a program file of a product, an
// installer, a tile picture, or (as TRemoteBase) a database package. It keeps
// what the server says about the file in the search-record fields (Time,
// Size, Name, Dir) and its own public fields, where its downloaded copy lies,
// and whether that copy is downloaded, verified and installed.
//
// Server-given names are untrusted: Dir, Name, IniName and RemoteDir must stay
// inside the folder they are joined to and MD5 must be empty or 32 hexadecimal
// digits (CheckServerFields). Every operation that touches the disk or the
// network refuses a record that fails the check, with a line in the program
// log. Paths are built with "/"; the server's "\" is read as a separator.
//
// The operations talk to the connection module through the global RuvDM; with
// none set they fail.
class TRemoteFile : public TMySearchRec {
public:
    TRemoteFile();
    TRemoteFile(const TRemoteFile &) = default;
    TRemoteFile &operator=(const TRemoteFile &) = default;
    // Deletes the downloaded copy once it has been installed.
    virtual ~TRemoteFile();

    // One GET of URL into the download folder below `baseFolder`. Throws
    // Exception when the folder cannot be created, an old copy cannot be
    // removed, or a copy in state "outdated" does not match MD5.
    virtual bool DownloadDirect(const QString &baseFolder, bool silent);
    // The server's gzip copy in ranges, resumed at a whole range.
    virtual bool DownloadInChunks(const QString &baseFolder);
    // The same, resumed at the exact number of bytes already present.
    virtual bool ResumeInChunks(const QString &baseFolder);
    // Puts the downloaded copy in place below the updater's folder (records
    // with SystemFolder: into `systemFolder`; with AbsoluteFolder: into Dir
    // itself, read as platform::LocalPath does), a file in use set aside as
    // "<name>.old". A folder at the target is never replaced, and nothing is
    // written where a symbolic link leads out of the folder.
    virtual bool Install(const QString &systemFolder);

    bool IsDownloaded() const { return downloaded_; }
    // For a check of an earlier run's copy that failed before Verify.
    void SetDownloaded(bool downloaded) { downloaded_ = downloaded; }
    bool IsInstalled() const { return installed_; }
    // Where Install put the file.
    const QString &InstalledPath() const { return installedPath_; }
    // An install whose new name did not reach the disk counts as not done.
    void ForgetInstall() { installed_ = false; }
    bool IsValid() const { return valid_; }

    // The local path when set, else where a download into `baseFolder` puts
    // the file; empty for a record that fails CheckServerFields.
    QString GetLocalPath(const QString &baseFolder) const;
    void SetLocalPath(const QString &path);
    // The download base of a local copy at `path`: that of the last
    // download, else the download cache folder holding it, else the folder
    // it lies in.
    QString LocalBase(const QString &path) const;
    // Deletes a local copy below its base, never through a symbolic link;
    // false (with a log line) when it stays.
    bool Discard(const QString &path, const char *operation) const;
    // True when the file at the record's folder-and-name path (below the
    // updater's folder) is missing or can be opened for writing with nobody
    // else holding it.
    bool CanOpenExclusive(QString &path) const;
    bool IsRequiredPresent() const;
    // Looks for a good copy in `folder` (and the record's folder below it).
    bool IsDownloadedIn(const QString &folder, bool force);
    bool IsDownloadedInAny(const std::vector<QString> &folders, bool force);
    // The first existing copy at the download folder of one of `folders`.
    QString FindInFolders(const std::vector<QString> &folders) const;
    // Sizes and MD5 of the file at `path`; sets the downloaded flag.
    bool Verify(const QString &path);
    // The same of the open file `fd`, read from its start, without a
    // name: the digest the last Verify read stands while the file has the
    // identity it had then. Only the bytes of the open file at this moment
    // count; the downloaded flag stays.
    bool VerifyOpen(int fd) const;
    // The file at `path` below `base` opened once, never through a link at
    // its end nor a FIFO, and checked by VerifyOpen on that descriptor: what
    // is then read from it is what was checked. None, with `why` for a log
    // line, when it is refused. `othersWrite` tells whether users other than
    // this one could change its bytes after the check.
    platform::FileDescriptor OpenChecked(const QString &base, const QString &path, bool &othersWrite,
                                         QString &why) const;
    // For localfile::CopyOver: VerifyOpen once more on the copy of a file
    // that others could write while it was read; none otherwise.
    std::function<bool(int copy)> CopyCheck(bool othersWrite) const;

    // The checks on the server's fields; `reason` says what failed.
    bool CheckServerFields(QString *reason = nullptr) const;
    // The record's folder-and-name path below `folder`, each component
    // matched without regard to letter case; nullopt when refused.
    std::optional<QString> PathBelow(const QString &folder) const;
    // Dir without a drive part, checked, with "/" separators ("" for none);
    // nullopt when it would leave its base folder.
    std::optional<QString> RelativeFolder() const;
    // `baseFolder` joined with the relative folder; nullopt when refused.
    std::optional<QString> DownloadFolder(const QString &baseFolder) const;

    // What the server says about the file, set by the list readers.
    QString URL;              // address for a download in one request
    QString MD5;              // hexadecimal; empty: no check
    QString RemoteDir;        // folder on the server (database packages)
    QString IniName;          // companion ini of a file-list entry
    int32_t OriginalSize = 0; // second size; 0: none
    int32_t ID = 0;
    int32_t RemoteSize = 0;   // size of the server's gzip copy
    int32_t Updated = 0;
    QString Package;
    bool Invisible = false;
    bool MustExist = false;   // applies only when the file exists locally
    bool RunFile = false;     // an installer to run, not to copy
    bool SystemFolder = false;// belongs in the Windows system folder; Dir empty
    bool TestFlag = false;    // set by a product's pre-install test
    QString State;            // "outdated" for remote tile pictures
    bool AbsoluteFolder = false; // Dir is a folder of the machine, not one below the updater's

private:
    bool DownloadProgramFile(const QString &baseFolder, bool exact);
    bool FinishProgramFile(const QString &partial, int64_t total, std::unique_ptr<TStreamedUnpack> streamed);

protected:
    // Logs and refuses a record whose server fields fail the checks.
    bool RefuseUnsafe(const char *operation) const;
    // Whether the file at `path` is the one the last successful Verify read.
    bool IsVerifiedCopy(const QString &path) const;
    void ForgetVerification() { verifiedPath_.clear(); }
    void DiscardFailed(const QString &path) const;
    // Opens (creates, and truncates when `fresh`) the local copy below its
    // base for writing, never through a symbolic link (logged).
    bool OpenLocal(QFile &file, const QString &path, bool fresh, const char *operation) const;
    // Cuts the local copy to `size` bytes the same way.
    bool Truncate(qint64 size, const char *operation) const;

    QString localPath_;
    QString downloadBase_;
    bool downloaded_ = false;
    bool installed_ = false;
    bool valid_ = true;
    QString installedPath_;
    QString verifiedPath_;    // with the digest and the file's identity it had then
    QString verifiedMd5_;
    std::optional<platform::FileIdentity> verifiedIdentity_; // none: read it again
};
