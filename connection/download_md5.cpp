/*
 * Records MD5 digests that were taken while downloads were written, in a table shared by the
 * process, and drives that hashing from the open, write and close events of a range follower. A
 * background worker does the hashing. Any write out of order, and any failed check on the file,
 * abandons the hash for good. Record stores the digest only when the byte count and the identity
 * taken at the last close both match.
 */
#include "connection/download_md5.h"

#include <QHash>

#include <mutex>

namespace {

// A program downloads a few hundred files at most; the oldest are forgotten.
constexpr int kMaxRecords = 512;

struct Recorded {
    platform::FileIdentity identity;
    QString md5;
};

std::mutex recordsMutex;
QHash<QString, Recorded> records;

} // namespace

void RecordDownloadMd5(const QString &path, const platform::FileIdentity &identity, const QString &md5)
{
    const std::lock_guard lock(recordsMutex);
    // A full table is emptied at once. A second record for the same path replaces the earlier one.
    if (records.size() >= kMaxRecords)
        records.clear();
    records.insert(path, {identity, md5});
}

QString RecordedDownloadMd5(const QString &path)
{
    const std::lock_guard lock(recordsMutex);
    const auto found = records.constFind(path);
    if (found == records.constEnd())
        return {};
    if (platform::StillSame(path, found->identity))
        return found->md5;
    // A file that changed loses its entry, so every later lookup reads the file.
    records.erase(found);
    return {};
}

TDownloadMd5::TDownloadMd5() : hasher_([this](const char *data, size_t size) { return md5_.Add(data, size); }) {}

void TDownloadMd5::Opened(int fd, bool created)
{
    if (!valid_)
        return;
    // The first open made the file; every later one finds it as the last
    // close left it, not written, replaced or re-moded meanwhile.
    const bool ours = next_ == 0 ? created : (closed_ && platform::IdentityOf(fd) == closed_);
    if (!ours || !platform::OnlyOwnerWrites(fd))
        Abandon();
}

void TDownloadMd5::Wrote(int64_t position, const char *data, int64_t size)
{
    if (!valid_)
        return;
    // A write must start exactly where the hashed bytes end. For example, with bytes 0..99 hashed,
    // a write at 50 or at 150 abandons the hash.
    if (position != next_ || !hasher_.Add(data, size_t(size))) {
        Abandon();
        return;
    }
    next_ += size;
}

void TDownloadMd5::Closing(int fd)
{
    closed_ = fd >= 0 && platform::OnlyOwnerWrites(fd) ? platform::IdentityOf(fd) : std::nullopt;
    if (!closed_)
        Abandon();
}

void TDownloadMd5::Record(const QString &path, int64_t total)
{
    if (!valid_ || next_ != total || !closed_ || closed_->size != total) {
        Abandon();
        return;
    }
    // This is cleared before hashing finishes, so a second Record call cannot store the digest
    // twice.
    valid_ = false;
    const QString md5 = hasher_.Finish() ? md5_.Hex() : QString();
    // The digest is stored only when LaterChangesShow accepts the closed identity and the path
    // still names that same file.
    if (!md5.isEmpty() && platform::LaterChangesShow(*closed_) && platform::StillSame(path, closed_))
        RecordDownloadMd5(path, *closed_, md5);
}

void TDownloadMd5::Abandon()
{
    valid_ = false;
    hasher_.Abandon();
}
