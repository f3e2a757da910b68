/*
 * Follows a gzip copy as its writes are reported. The unpacker_ worker feeds each write through
 * gunzip_, which writes the unpacked bytes to out_ and passes them to hasher_ for md5_. Wrote
 * accepts only the next contiguous offset, and any gap or failed hand-off calls Abandon, which
 * stops both workers and cancels out_. Finish drains the workers and commits out_, and it records
 * the digest only when the ownership, permission and identity checks made before and after the
 * rename all agree.
 */
#include "connection/streamed_unpack.h"

#include "connection/download_md5.h"
#include "platform/file_descriptor.h"
#include "platform/file_identity.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>

TStreamedUnpack::TStreamedUnpack(const QString &baseFolder, const QString &target, qint64 maxOutput)
    : target_(target), base_(baseFolder), out_(base_, target), gunzip_(maxOutput),
      hasher_([this](const char *data, size_t size) { return md5_.Add(data, size); }),
      unpacker_([this](const char *data, size_t size) { return Unpack(data, size); })
{
    // When the save file cannot be opened, valid_ stays false, so Wrote ignores every byte and
    // Followed never holds.
    valid_ = out_.Open();
    // A new file under a new name: nobody else can have opened it for
    // writing unless its mode let them from the start.
    othersKeptOut_ = valid_ && !out_.Replacing() && platform::OnlyOwnerWrites(out_.Device().handle());
}

TStreamedUnpack::~TStreamedUnpack()
{
    Abandon();
}

void TStreamedUnpack::Opened(int, bool) {}

void TStreamedUnpack::Closing(int) {}

void TStreamedUnpack::Wrote(int64_t position, const char *data, int64_t size)
{
    if (!valid_)
        return;
    // For example, after a first write of 4096 bytes at 0, next_ is 4096, and a range written
    // again at 0 abandons the following.
    if (position != next_ || !unpacker_.Add(data, size_t(size))) {
        Abandon();
        return;
    }
    next_ += size;
}

bool TStreamedUnpack::Followed(int64_t total) const
{
    return valid_ && next_ == total;
}

// On the unpacker's thread.
bool TStreamedUnpack::Unpack(const char *data, size_t size)
{
    const int fd = out_.Device().handle();
    // A hash that fails leaves no digest (Finish), not a bad copy.
    const auto write = [this, fd](const char *bytes, size_t count) {
        if (!platform::WriteWhole(fd, bytes, qint64(count)))
            return false;
        hasher_.Add(bytes, count);
        return true;
    };
    const auto writeError = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    return gunzip_.Feed(data, size, write, writeError);
}

TUnpacked TStreamedUnpack::Finish(int64_t total)
{
    TUnpacked unpacked;
    if (!Followed(total)) {
        Abandon();
        return unpacked;
    }
    // Cleared first, so any later Wrote is ignored.
    valid_ = false;
    // Finished before gunzip_.Result is read, since the unpacker's thread is the one feeding
    // gunzip_.
    const bool fed = unpacker_.Finish();
    const GunzipResult result = gunzip_.Result();
    unpacked.bytes = result.bytes;
    const bool hashed = hasher_.Finish();
    if (!fed || !result.ok) {
        unpacked.damage = result.error.isEmpty() ? QStringLiteral("unpacking failed") : result.error;
        out_.Cancel();
        return unpacked;
    }
    const int fd = out_.Device().handle();
    // Taken on the descriptor before Commit renames the file, to compare with whatever is found at
    // the target afterwards.
    const auto written = platform::IdentityOf(fd);
    // Permissions are checked again after the last write and combined with the check made at
    // creation.
    const bool keptOut = othersKeptOut_ && platform::OnlyOwnerWrites(fd);
    unpacked.ok = out_.Commit();
    if (!unpacked.ok) {
        unpacked.refusal = out_.Error();
        return unpacked;
    }
    const QString md5 = hashed ? md5_.Hex() : QString();
    // The copy stays committed but no digest is recorded, so the file will be read back to hash
    // it.
    if (!keptOut || md5.isEmpty() || !written)
        return unpacked;
    // The file now at the target's name must be the one written: the
    // rename gave it a new change time, nothing else.
    const platform::FileDescriptor placed = base_.Open(target_, O_RDONLY);
    const auto identity = placed.get() >= 0 ? platform::IdentityOf(placed.get()) : std::nullopt;
    // Device, inode, size and modification time must match, but change time is left out because
    // the rename changes it.
    if (identity && identity->device == written->device && identity->inode == written->inode
        && identity->size == written->size && identity->modifiedNs == written->modifiedNs
        && platform::OnlyOwnerWrites(placed.get()) && platform::LaterChangesShow(*identity)
        && platform::StillSame(target_, identity))
        RecordDownloadMd5(target_, *identity, md5);
    return unpacked;
}

void TStreamedUnpack::Abandon()
{
    valid_ = false;
    unpacker_.Abandon();
    hasher_.Abandon();
    out_.Cancel();
}
