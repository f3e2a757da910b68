#include "connection/download_md5.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include <sys/stat.h>

namespace {

// A few blocks let the transfer run ahead of the hash without holding much.
constexpr size_t kBlockSize = 1 << 20;
constexpr size_t kMaxBlocks = 4;
// A program downloads a few hundred files at most; the oldest are forgotten.
constexpr int kMaxRecords = 512;

int64_t Nanoseconds(const timespec &t)
{
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A write after the record must change the change time. The kernel stamps
// changes with its coarse clock cut to the file system's grain: a grain of a
// microsecond or more (whole-microsecond stamps) is not trusted, and the
// record waits until that clock is past the last change, which takes a tick
// of the clock at most.
bool LaterChangesShow(const FileIdentity &identity)
{
    if (identity.changedNs % 1000 == 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    do {
        timespec now {};
        if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
            return false;
        if (Nanoseconds(now) > identity.changedNs + 1000)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

struct Recorded {
    FileIdentity identity;
    QString md5;
};

std::mutex recordsMutex;
QHash<QString, Recorded> records;

} // namespace

FileIdentity FileIdentity::Of(const struct stat &status)
{
    return {uint64_t(status.st_dev), uint64_t(status.st_ino), int64_t(status.st_size), Nanoseconds(status.st_mtim),
            Nanoseconds(status.st_ctim)};
}

std::optional<FileIdentity> IdentityOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileIdentity::Of(status);
}

std::optional<FileIdentity> IdentityOf(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileIdentity::Of(status);
}

void RecordDownloadMd5(const QString &path, const FileIdentity &identity, const QString &md5)
{
    const std::lock_guard lock(recordsMutex);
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
    if (IdentityOf(path) == found->identity)
        return found->md5;
    records.erase(found);
    return {};
}

TDownloadMd5::TDownloadMd5() : hasher_([this] { HashAll(); }) {}

TDownloadMd5::~TDownloadMd5()
{
    Abandon();
}

void TDownloadMd5::Opened(const std::optional<FileIdentity> &identity)
{
    // Written by someone else while closed, or never closed by the writer.
    if (valid_ && next_ > 0 && !(identity && closed_ == identity))
        Abandon();
}

void TDownloadMd5::Wrote(int64_t position, const char *data, int64_t size)
{
    if (!valid_)
        return;
    if (position != next_) {
        Abandon();
        return;
    }
    next_ += size;
    while (size > 0) {
        if (!filling_.bytes) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !spare_.empty() || blocksOut_ < kMaxBlocks || failed_; });
            if (failed_) {
                lock.unlock();
                Abandon();
                return;
            }
            if (!spare_.empty()) {
                filling_ = std::move(spare_.back());
                spare_.pop_back();
            } else {
                filling_.bytes = std::make_unique<char[]>(kBlockSize);
                ++blocksOut_;
            }
            filling_.size = 0;
        }
        const size_t part = std::min<size_t>(size_t(size), kBlockSize - filling_.size);
        std::memcpy(filling_.bytes.get() + filling_.size, data, part);
        filling_.size += part;
        data += part;
        size -= int64_t(part);
        if (filling_.size == kBlockSize)
            Hand(filling_);
    }
}

void TDownloadMd5::Closing(const std::optional<FileIdentity> &identity)
{
    closed_ = identity;
    if (!identity)
        Abandon();
}

void TDownloadMd5::Record(const QString &path, int64_t total)
{
    if (!valid_ || next_ != total || !closed_ || closed_->size != total) {
        Abandon();
        return;
    }
    const FileIdentity identity = *closed_;
    const QString md5 = Finish();
    if (!md5.isEmpty() && LaterChangesShow(identity) && IdentityOf(path) == identity)
        RecordDownloadMd5(path, identity, md5);
}

// Leaves `block` empty, to be refilled from the spare ones.
void TDownloadMd5::Hand(Block &block)
{
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(block));
    }
    block = {};
    changed_.notify_all();
}

QString TDownloadMd5::Finish()
{
    if (filling_.size > 0)
        Hand(filling_);
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
    hasher_.join();
    valid_ = false;
    return failed_ ? QString() : md5_.Hex();
}

void TDownloadMd5::Abandon()
{
    valid_ = false;
    if (!hasher_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        failed_ = true;
    }
    changed_.notify_all();
    hasher_.join();
}

void TDownloadMd5::HashAll()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || ended_; });
        if (failed_)
            return;
        if (queue_.empty())
            return; // ended, everything hashed
        Block block = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        const bool hashed = md5_.Add(block.bytes.get(), block.size);
        lock.lock();
        block.size = 0;
        spare_.push_back(std::move(block));
        failed_ = failed_ || !hashed;
        changed_.notify_all();
    }
}
