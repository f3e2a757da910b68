#pragma once

#include "platform/confined_folder.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/types.h>

// A whole new file at a path below a confined folder, as QSaveFile gives one
// but with no symbolic link leading out followed on the way: the bytes go to
// a hidden file beside the target, created from the folder's descriptor,
// which replaces the target only at Commit. Until then the target is the old file;
// a writer given up (or destroyed uncommitted) leaves no trace. The new file
// has the owner and permission bits of the file it replaces, never its
// set-user or set-group bit.
namespace platform {

class ConfinedSaveFile {
public:
    ConfinedSaveFile(const ConfinedFolder &folder, const QString &target);
    ~ConfinedSaveFile();
    ConfinedSaveFile(const ConfinedSaveFile &) = delete;
    ConfinedSaveFile &operator=(const ConfinedSaveFile &) = delete;

    // Before Open: the new file gives nobody more than its folder lets in
    // (no bits for the group or others when the folder keeps them out),
    // whatever the file it replaces allowed.
    void KeepAsPrivateAsFolder() { asPrivateAsFolder_ = true; }
    // Before Commit: the folder's new entry is left for the system to write
    // (a log, a cached reply: worth no sync of its own, nor a place in an
    // installation's FolderSyncBatch).
    void LeaveFolderUnsynced() { syncFolder_ = false; }
    // False when the hidden file cannot be made; Error() says why.
    bool Open();
    // The hidden file, open for reading and writing after Open.
    QFile &Device() { return file_; }
    // All of `bytes` to the hidden file; false when the disk takes no more,
    // Error() then says why (the system's words, "No space left on device").
    bool Write(const QByteArray &bytes);
    // Renames the hidden file over the target when every write went well,
    // and has the folder's new entry synced (platform/folder_sync.h).
    bool Commit();
    void Cancel();

    // Why Open or Commit failed, for the caller's log line.
    const QString &Error() const { return error_; }
    // True when the failure was a symbolic link met on the way.
    bool MetLink() const { return metLink_; }
    // True when Open found a file at the target, whose mode and owner the
    // new file takes at Commit; until then it is its writer's alone.
    bool Replacing() const { return replacing_; }
    // The hidden file's full path while it is open, for a check that reads
    // it by name before Commit.
    const QString &TemporaryPath() const { return temporary_; }

    // ".<stem>.<8 hexadecimal digits>.part": the name of the hidden file,
    // by which a copy cut short is known and cleared later.
    static QString TemporaryName(const QString &fileName);
    // The name itself, or, where the hidden file's name would pass NAME_MAX
    // bytes, its start with "~" and 8 hexadecimal digits of its MD5.
    static QString TemporaryStem(const QString &fileName);

private:
    bool Failed();
    void FindModeAtCommit();
    bool GiveModeAndOwner(int fd);
    // The permission bits the folder of the target lets the new file have.
    bool FindAllowedMode();

    const ConfinedFolder &folder_;
    QString target_;
    QString temporary_;
    QFile file_;
    QString error_;
    bool metLink_ = false;
    bool asPrivateAsFolder_ = false;
    bool syncFolder_ = true;
    mode_t allowed_ = 07777;
    // The file the new one replaces, as Open found it.
    bool replacing_ = false;
    mode_t modeAtCommit_ = 0;
    struct {
        uid_t owner;
        gid_t group;
    } replaced_ {};
};

// Writes `bytes` as the whole new content of `path` below the folder, through
// a hidden file renamed over it. On failure `error` (when given) says why.
bool WriteConfined(const ConfinedFolder &folder, const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace platform
