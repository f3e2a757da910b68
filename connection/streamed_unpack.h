#pragma once

#include "connection/block_worker.h"
#include "connection/gzip_stream.h"
#include "connection/md5_file.h"
#include "connection/range_follower.h"
#include "platform/confined_folder.h"
#include "platform/confined_save_file.h"

#include <QString>

#include <cstdint>

// What unpacking a program file's gzip copy came to.
struct TUnpacked {
    bool ok = false;
    bool stopped = false;
    qint64 bytes = 0;
    QString refusal; // the copy could not be written or put in place: for the program log
    QString damage;  // the gzip data were bad: for the trace
};

// Unpacks a program file's gzip copy as its ranges come in, into a new file
// beside the target that replaces it at the end, and hashes the unpacked
// bytes on the way: neither the gzip copy nor the unpacked one is read
// back. The unpacking runs on a thread of its own and the hash on another,
// so the transfer waits for neither.
//
// The bytes unpacked are the ones that came in, so the gzip copy on disk
// does not matter; the digest is the unpacked copy's only where nobody else
// can have written it. It is a file this object created under a new hidden
// name (so nobody else had it open), which took no other file's mode, owned
// by this user, with no write permission for group or others (an access
// list's grant shows in the group bits) and one name, checked on its
// descriptor when it is made, after the last write, and once more on the
// target after the rename. Processes of the same user (and root) can write
// it all the same: no such check keeps them out. Where the checks fail, the
// copy is still made here but its digest is not recorded, and it is read
// back.
//
// Only a gzip copy written in file order from byte 0 can be followed: any
// other write (a range written again) ends the following, and the caller
// unpacks the gzip copy from the disk instead.
class TStreamedUnpack : public TRangeFollower {
public:
    // Up to `maxOutput` unpacked bytes into `target`, below `baseFolder`.
    TStreamedUnpack(const QString &baseFolder, const QString &target, qint64 maxOutput);
    // Leaves no trace of an unfinished copy.
    ~TStreamedUnpack() override;
    TStreamedUnpack(const TStreamedUnpack &) = delete;
    TStreamedUnpack &operator=(const TStreamedUnpack &) = delete;

    void Opened(int fd, bool created) override;
    void Wrote(int64_t position, const char *data, int64_t size) override;
    void Closing(int fd) override;

    // True when exactly the `total` bytes of the gzip copy came in order,
    // so that Finish gives the answer.
    bool Followed(int64_t total) const;
    // Ends the unpacking of the `total` bytes that came; when they unpacked
    // whole, the copy replaces the target (synced, as a save file is) and
    // its digest is recorded where it may be (connection/download_md5.h).
    TUnpacked Finish(int64_t total);

private:
    void Abandon();
    bool Unpack(const char *data, size_t size);

    QString target_;
    platform::ConfinedFolder base_;
    platform::ConfinedSaveFile out_;
    bool valid_ = false;
    bool othersKeptOut_ = false; // as the copy was made
    int64_t next_ = 0;           // the offset of the next gzip byte
    GunzipStream gunzip_;
    Md5Stream md5_;
    TBlockWorker hasher_;   // the unpacked bytes into md5_
    TBlockWorker unpacker_; // the gzip bytes through gunzip_ into out_ and hasher_
};
