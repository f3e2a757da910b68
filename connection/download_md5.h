#pragma once

#include "connection/md5_file.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <deque>
#include <vector>

struct stat;

// What identifies a file's present bytes without reading them: a write, a
// truncation or a replacement changes at least one of these (the change time
// cannot be set back by a program).
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;

    static FileIdentity Of(const struct stat &status);
    bool operator==(const FileIdentity &) const = default;
};

// The file at `path` as it is now, the name itself (a symbolic link is not
// followed); nothing when it cannot be looked at.
std::optional<FileIdentity> IdentityOf(const QString &path);
std::optional<FileIdentity> IdentityOf(int fd);

// A digest taken while a download wrote the file. Recorded only when any
// later change of the file must show in its identity.
void RecordDownloadMd5(const QString &path, const FileIdentity &identity, const QString &md5);
// The recorded digest of `path` while the file is still as it was written;
// empty otherwise, and the file must then be read.
QString RecordedDownloadMd5(const QString &path);

// Hashes a download's bytes as they are written, on a thread of its own so
// the transfer does not wait for the hash. Only bytes written in file order
// from byte 0 count: a write anywhere else (a range out of order, a retried
// range writing its bytes again, a resume after bytes already on disk) ends
// the hashing, and the file is read back instead. The file, closed between
// writes, must not change while closed.
class TDownloadMd5 {
public:
    TDownloadMd5();
    ~TDownloadMd5();
    TDownloadMd5(const TDownloadMd5 &) = delete;
    TDownloadMd5 &operator=(const TDownloadMd5 &) = delete;

    // The writer's calls, on one thread: the file was opened, bytes were
    // written at `position`, the file is about to be closed after its last
    // write of the moment.
    void Opened(const std::optional<FileIdentity> &identity);
    void Wrote(int64_t position, const char *data, int64_t size);
    void Closing(const std::optional<FileIdentity> &identity);

    // Records the digest for `path` when exactly `total` bytes were hashed
    // and the file is still as the last write left it.
    void Record(const QString &path, int64_t total);

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
    };

    void Abandon();
    void Hand(Block &block);
    void HashAll();
    QString Finish();

    bool valid_ = true;
    int64_t next_ = 0; // the file offset the next hashed byte comes from
    std::optional<FileIdentity> closed_;
    Block filling_;

    Md5Stream md5_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> queue_;  // filled blocks, oldest first
    std::vector<Block> spare_;
    size_t blocksOut_ = 0;     // blocks made so far
    bool ended_ = false;
    bool failed_ = false;
    std::thread hasher_;
};
