// The folder of a committed save file is synced after the rename, so that the new name survives a
// stop of the machine: at once, or once per folder at the end of a FolderSyncBatch (the
// installation of program files opens one).
#include "platform/folder_sync.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A batch holds its folders open; past this many it syncs them early
// rather than run the process out of descriptors.
constexpr size_t kMostHeld = 64;

thread_local FolderSyncBatch *openBatch = nullptr;
thread_local int syncsDone = 0;
thread_local int failSyncsWith = 0;

bool SyncNow(int folder)
{
    ++syncsDone;
    if (failSyncsWith != 0) {
        errno = failSyncsWith;
        return false;
    }
    return ::fsync(folder) == 0;
}

} // namespace

FolderSyncBatch::FolderSyncBatch() : active_(openBatch == nullptr)
{
    if (active_)
        openBatch = this;
}

FolderSyncBatch::~FolderSyncBatch()
{
    Sync();
    if (active_)
        openBatch = nullptr;
}

int FolderSyncBatch::SyncsDone()
{
    return syncsDone;
}

void FolderSyncBatch::FailSyncsForTests(int error)
{
    failSyncsWith = error;
}

bool FolderSyncBatch::Sync()
{
    for (const Folder &folder : folders_) {
        if (SyncNow(folder.fd.get()))
            continue;
        NoteFailure();
        failed_.push_back({folder.device, folder.inode});
    }
    folders_.clear();
    return error_.isEmpty();
}

// The first failure's reason is the one told.
void FolderSyncBatch::NoteFailure()
{
    if (error_.isEmpty())
        error_ = QStringLiteral("cannot sync a folder: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

bool FolderSyncBatch::FailedFolderOf(const QString &path) const
{
    struct stat status {};
    if (unknownFailed_)
        return true;
    if (failed_.empty())
        return false;
    // A folder whose state cannot be read is not known to be safe.
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &status) != 0)
        return true;
    return std::any_of(failed_.begin(), failed_.end(), [&status](const FolderId &folder) {
        return folder.device == status.st_dev && folder.inode == status.st_ino;
    });
}

void FolderSyncBatch::Add(FileDescriptor folder)
{
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0) {
        // Not known, so not kept: synced now, and a failure taints every
        // folder of the batch.
        if (!SyncNow(folder.get())) {
            NoteFailure();
            unknownFailed_ = true;
        }
        return;
    }
    for (const Folder &held : folders_) {
        if (held.device == status.st_dev && held.inode == status.st_ino)
            return;
    }
    if (folders_.size() >= kMostHeld)
        Sync();
    folders_.push_back({status.st_dev, status.st_ino, std::move(folder)});
}

bool SyncFolderLater(FileDescriptor folder)
{
    if (openBatch) {
        openBatch->Add(std::move(folder));
        return true;
    }
    return SyncNow(folder.get());
}

} // namespace platform
