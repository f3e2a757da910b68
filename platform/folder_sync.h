#pragma once

#include "platform/file_descriptor.h"

#include <QString>

#include <sys/types.h>

#include <vector>

// A rename reaches the disk only when the folder holding the new name is
// synced; syncing the file alone keeps its bytes, not its name. A folder
// sync costs about as much as a file's, so work that renames many files
// into few folders (an installation) opens a batch: each folder is then
// synced once, when the batch ends, instead of once per file.
namespace platform {

class FolderSyncBatch {
public:
    // The batch of the calling thread until it ends; while an outer batch
    // is open, this one leaves the folders to it.
    FolderSyncBatch();
    // Syncs what is left (a failure then goes unreported: call Sync first).
    ~FolderSyncBatch();
    FolderSyncBatch(const FolderSyncBatch &) = delete;
    FolderSyncBatch &operator=(const FolderSyncBatch &) = delete;

    // Syncs each folder noted so far once; false when one failed (now or
    // earlier in the batch), Error() then says why.
    bool Sync();
    const QString &Error() const { return error_; }
    // True when the folder that holds `path` is one whose sync failed in
    // this batch: a new name there may not survive a stop of the machine,
    // so what was written under it counts as not written.
    bool FailedFolderOf(const QString &path) const;

    // Folder syncs done by the calling thread so far, for tests.
    static int SyncsDone();
    // For tests: the folder syncs of the calling thread fail with `error`
    // (an errno value) from now on; 0 lets them run again.
    static void FailSyncsForTests(int error);

private:
    friend bool SyncFolderLater(FileDescriptor folder);
    void Add(FileDescriptor folder);
    void NoteFailure();

    struct Folder {
        dev_t device;
        ino_t inode;
        FileDescriptor fd;
    };
    std::vector<Folder> folders_;
    struct FolderId {
        dev_t device;
        ino_t inode;
    };
    std::vector<FolderId> failed_;
    bool unknownFailed_ = false;
    QString error_;
    bool active_ = false;
};

// Takes the descriptor of a folder (open for reading) that has a new name
// in it: the thread's open batch keeps it for its end, else it is synced
// now. False, with errno set, when that sync fails.
bool SyncFolderLater(FileDescriptor folder);

} // namespace platform
