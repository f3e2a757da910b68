// The folder of a committed save file is synced after the rename, so that the new name survives a
// stop of the machine: at once, or once per folder at the end of a FolderSyncBatch (the
// installation of program files opens one).
#include "platform/folder_sync.h"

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

bool SyncNow(int folder)
{
    ++syncsDone;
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

bool FolderSyncBatch::Sync()
{
    for (const Folder &folder : folders_) {
        if (!SyncNow(folder.fd.get()) && error_.isEmpty())
            error_ = QStringLiteral("cannot sync a folder: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    folders_.clear();
    return error_.isEmpty();
}

void FolderSyncBatch::Add(int folder)
{
    FileDescriptor fd(folder);
    struct stat status {};
    if (::fstat(folder, &status) != 0) {
        SyncNow(folder);
        return;
    }
    for (const Folder &held : folders_) {
        if (held.device == status.st_dev && held.inode == status.st_ino)
            return;
    }
    if (folders_.size() >= kMostHeld)
        Sync();
    folders_.push_back({status.st_dev, status.st_ino, std::move(fd)});
}

bool SyncFolderLater(int folder)
{
    if (openBatch) {
        openBatch->Add(folder);
        return true;
    }
    const FileDescriptor fd(folder);
    return SyncNow(folder);
}

} // namespace platform
