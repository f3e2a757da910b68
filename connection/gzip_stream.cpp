#include "connection/gzip_stream.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 kGzipBlock = 256 * 1024;

class Inflater {
public:
    Inflater() { ok_ = inflateInit2(&z_, 15 + 16) == Z_OK; }
    ~Inflater() { inflateEnd(&z_); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;
    bool ok() const { return ok_; }
    z_stream &z() { return z_; }

private:
    z_stream z_ {};
    bool ok_ = false;
};

GunzipResult Fail(qint64 bytes, const QString &why)
{
    return {false, bytes, why};
}

} // namespace

GunzipResult GunzipDevice(QIODevice &source, QIODevice &target, qint64 maxOutput,
                          const std::function<bool()> &stop)
{
    Inflater inflater;
    if (!inflater.ok())
        return Fail(0, QStringLiteral("zlib could not start"));
    z_stream &z = inflater.z();
    std::vector<char> in(kGzipBlock), out(kGzipBlock);
    qint64 written = 0;
    bool sawData = false;
    bool memberEnded = false;
    for (;;) {
        if (stop && stop())
            return Fail(written, QStringLiteral("stopped"));
        if (z.avail_in == 0) {
            const qint64 n = source.read(in.data(), kGzipBlock);
            if (n < 0)
                return Fail(written, QStringLiteral("read error: ") + source.errorString());
            if (n == 0)
                break;
            z.next_in = reinterpret_cast<Bytef *>(in.data());
            z.avail_in = uInt(n);
            sawData = true;
        }
        if (memberEnded) {
            // Another member follows the one that ended.
            inflateReset(&z);
            memberEnded = false;
        }
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(kGzipBlock);
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            return Fail(written, QStringLiteral("damaged gzip data: ") + QString::fromLatin1(z.msg ? z.msg : "unknown"));
        const qint64 produced = kGzipBlock - qint64(z.avail_out);
        if (written + produced > maxOutput)
            return Fail(written, QStringLiteral("unpacked data larger than %1 bytes").arg(maxOutput));
        if (produced > 0 && target.write(out.data(), produced) != produced)
            return Fail(written, QStringLiteral("write error: ") + target.errorString());
        written += produced;
        memberEnded = rc == Z_STREAM_END;
    }
    if (!sawData)
        return Fail(0, QStringLiteral("no gzip data"));
    if (!memberEnded)
        return Fail(written, QStringLiteral("gzip data cut short"));
    return {true, written, {}};
}

bool TruncateDevice(QIODevice &device)
{
    if (auto *buffer = qobject_cast<QBuffer *>(&device)) {
        buffer->buffer().clear();
        return buffer->seek(0);
    }
    // An empty file is left alone: on ext4 a file cut to 0 bytes is written
    // back whole when it is closed, which makes every new download wait for
    // the disk at its end.
    if (auto *file = qobject_cast<QFile *>(&device))
        return (file->size() == 0 || file->resize(0)) && file->seek(0);
    return false;
}

namespace {

// Writes `from` over `stream` from its start and cuts what is left of the old
// content. A file is not emptied first, for the same reason as above.
bool ReplaceContent(QIODevice &stream, QIODevice &from, qint64 length, QString &error)
{
    auto *file = qobject_cast<QFile *>(&stream);
    if (!(file ? file->seek(0) : TruncateDevice(stream)) || !from.seek(0)) {
        error = QStringLiteral("cannot replace the content");
        return false;
    }
    std::vector<char> block(kGzipBlock);
    for (qint64 n; (n = from.read(block.data(), kGzipBlock)) > 0;) {
        if (stream.write(block.data(), n) != n) {
            error = QStringLiteral("write error: ") + stream.errorString();
            return false;
        }
    }
    if (file && file->size() > length && !file->resize(length)) {
        error = QStringLiteral("cannot cut the file: ") + file->errorString();
        return false;
    }
    return true;
}

} // namespace

GunzipResult GunzipInPlace(QIODevice &stream, const std::function<bool()> &stop, qint64 maxOutput)
{
    const bool inMemory = qobject_cast<QBuffer *>(&stream) != nullptr;
    const qint64 cap = inMemory ? kMaxUnpackedInMemory : kMaxUnpackedToFile;
    QTemporaryFile unpacked;
    if (!unpacked.open())
        return Fail(0, QStringLiteral("no temporary file: ") + unpacked.errorString());
    if (!stream.seek(0))
        return Fail(0, QStringLiteral("cannot rewind"));
    GunzipResult result = GunzipDevice(stream, unpacked, maxOutput > 0 ? std::min(maxOutput, cap) : cap, stop);
    if (!result.ok)
        return result;
    QString error;
    if (!ReplaceContent(stream, unpacked, result.bytes, error))
        return Fail(0, error);
    stream.seek(0);
    return result;
}
