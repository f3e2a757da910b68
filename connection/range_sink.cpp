#include "connection/range_sink.h"

#include "connection/range_follower.h"

#include "platform/confined_folder.h"
#include "platform/file_descriptor.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A reply may run a little past its range; beyond this it is cut.
constexpr qint64 kOverflowSlack = 64 * 1024;

} // namespace

TRangeSink::TRangeSink(QString path, qint64 offset, qint64 limit, std::function<void()> onOverflow)
    : file_(std::move(path)), offset_(offset), limit_(std::max<qint64>(0, limit)), onOverflow_(std::move(onOverflow))
{
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TRangeSink::~TRangeSink()
{
    Finish();
}

bool TRangeSink::OpenFile()
{
    if (file_.isOpen())
        return true;
    // What is there is kept; the file is created only when missing. Every
    // range opens it anew, so a symbolic link put in its place during the
    // download is refused rather than written through.
    const QString path = file_.fileName();
    const platform::ConfinedFolder folder(QFileInfo(path).path());
    bool created = true;
    platform::FileDescriptor fd = folder.Open(path, O_RDWR | O_CREAT | O_EXCL, 0666);
    if (!fd.IsOpen() && errno == EEXIST) {
        created = false;
        fd = folder.Open(path, O_RDWR | O_CREAT, 0666);
    }
    if (!platform::OpenFileOn(file_, fd, QIODevice::ReadWrite))
        return false;
    if (!file_.seek(offset_ + kept_)) {
        file_.close();
        return false;
    }
    if (follower_)
        follower_->Opened(file_.handle(), created);
    return true;
}

bool TRangeSink::seek(qint64 pos)
{
    // The client rewinds to where it started when it sends a request again.
    kept_ = std::clamp<qint64>(pos, 0, kept_);
    dropped_ = 0;
    if (file_.isOpen() && !file_.seek(offset_ + kept_))
        writeFailed_ = true;
    return QIODevice::seek(kept_) && !writeFailed_;
}

qint64 TRangeSink::readData(char *, qint64)
{
    return -1;
}

qint64 TRangeSink::writeData(const char *data, qint64 size)
{
    const qint64 keep = std::min(size, limit_ - kept_);
    if (keep > 0) {
        if (!OpenFile() || file_.write(data, keep) != keep) {
            writeFailed_ = true;
            return -1;
        }
        if (follower_)
            follower_->Wrote(offset_ + kept_, data, keep);
        kept_ += keep;
    }
    if (size > keep) {
        dropped_ += size - keep;
        if (dropped_ > kOverflowSlack && onOverflow_)
            onOverflow_();
    }
    return size;
}

bool TRangeSink::Finish()
{
    if (file_.isOpen()) {
        if (!file_.flush())
            writeFailed_ = true;
        if (follower_)
            follower_->Closing(writeFailed_ ? -1 : file_.handle());
        file_.close();
    }
    return !writeFailed_;
}
