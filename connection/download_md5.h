#pragma once

#include "connection/block_worker.h"
#include "connection/md5_file.h"
#include "connection/range_follower.h"
#include "platform/file_identity.h"

#include <QString>

#include <cstdint>
#include <optional>

// A digest taken while a download wrote the file, for the file at `path`
// while it keeps `identity` (platform/file_identity.h). Recorded only where
// nobody but this user can have written the file since it was created.
void RecordDownloadMd5(const QString &path, const platform::FileIdentity &identity, const QString &md5);
// The recorded digest of `path` while the file is still as it was written;
// empty otherwise, and the file must then be read.
QString RecordedDownloadMd5(const QString &path);

// Hashes a download's bytes as they are written, on a thread of its own so
// the transfer does not wait for the hash.
//
// What is hashed are the bytes that came in, so the digest is the file's
// only when nothing else wrote the file. Another user's process that may
// write into the download folder is kept out by the file itself: this
// download must have created it (a file that was there before may be held
// open for writing by anyone it once let in), owned by this user, with no
// write permission for group or others (an access list's grant shows in the
// group bits) and one name, checked on the descriptor at every open and
// before every close, and each open must find the file as the last close
// left it. Processes of the same user (and root) can write it all the same:
// they are beyond any such check, and a digest read back from the file would
// not stop them either.
//
// Only bytes written in file order from byte 0 count: a write anywhere else
// (a range out of order, a retried range writing its bytes again, a resume
// after bytes already on disk) ends the hashing, and the file is read back
// instead.
class TDownloadMd5 : public TRangeFollower {
public:
    TDownloadMd5();

    void Opened(int fd, bool created) override;
    void Wrote(int64_t position, const char *data, int64_t size) override;
    void Closing(int fd) override;

    // Records the digest for `path` when exactly `total` bytes were hashed
    // and the file is still as the last write left it.
    void Record(const QString &path, int64_t total);

private:
    void Abandon();

    bool valid_ = true;
    int64_t next_ = 0; // the file offset the next hashed byte comes from
    std::optional<platform::FileIdentity> closed_;
    Md5Stream md5_;
    TBlockWorker hasher_;
};
