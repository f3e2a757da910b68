/*
 * Unpacks gzip through zlib in fixed 256 KiB blocks and caps how much output it produces.
 * GunzipStream holds the zlib state and keeps the first error; after that, Feed refuses all input
 * and Result reports the error. GunzipDevice passes a device to Feed block by block. GunzipInPlace
 * first unpacks into a temporary file. It copies the result back over the stream only when
 * unpacking succeeded.
 */
#include "connection/gzip_stream.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 kGzipBlock = 256 * 1024;

GunzipResult Fail(qint64 bytes, const QString &why)
{
    return {false, bytes, why};
}

} // namespace

struct GunzipStream::State {
    z_stream z {};
    bool started = false;
    qint64 maxOutput = 0;
    qint64 written = 0;
    bool sawData = false;
    bool memberEnded = false;
    QString error; // set once it failed
    std::vector<char> out = std::vector<char>(kGzipBlock);
};

GunzipStream::GunzipStream(qint64 maxOutput) : state_(std::make_unique<State>())
{
    state_->maxOutput = maxOutput;
    // Window bits 15 plus 16 tell zlib to take the largest window and to expect a gzip header and
    // trailer.
    state_->started = inflateInit2(&state_->z, 15 + 16) == Z_OK;
    if (!state_->started)
        state_->error = QStringLiteral("zlib could not start");
}

GunzipStream::~GunzipStream()
{
    if (state_->started)
        inflateEnd(&state_->z);
}

bool GunzipStream::Feed(const char *data, size_t size, const std::function<bool(const char *, size_t)> &out,
                        const std::function<QString()> &writeError)
{
    State &s = *state_;
    if (!s.error.isEmpty())
        return false;
    z_stream &z = s.z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    z.avail_in = uInt(size);
    // An input that never brings a byte is told apart from a complete empty stream.
    s.sawData = s.sawData || size > 0;
    // Until the input is used up and no unpacked bytes wait inside zlib.
    do {
        if (s.memberEnded) {
            // When a member ends and no input is left, Feed stops here. A later Feed can then
            // start the next member.
            if (z.avail_in == 0)
                break;
            // Another member follows the one that ended.
            inflateReset(&z);
            s.memberEnded = false;
        }
        z.next_out = reinterpret_cast<Bytef *>(s.out.data());
        z.avail_out = uInt(kGzipBlock);
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            s.error = QStringLiteral("damaged gzip data: ") + QString::fromLatin1(z.msg ? z.msg : "unknown");
            return false;
        }
        // For example, when 200000 of the 262144 output bytes are still free, zlib produced 62144
        // bytes.
        const qint64 produced = kGzipBlock - qint64(z.avail_out);
        // The cap is checked before `out` is called, so no byte past maxOutput reaches the target.
        // For example, with a cap of 1000 and 900 already written, a block of 200 fails.
        if (s.written + produced > s.maxOutput) {
            s.error = QStringLiteral("unpacked data larger than %1 bytes").arg(s.maxOutput);
            return false;
        }
        if (produced > 0 && !out(s.out.data(), size_t(produced))) {
            s.error = QStringLiteral("write error: ") + (writeError ? writeError() : QString());
            return false;
        }
        s.written += produced;
        s.memberEnded = rc == Z_STREAM_END;
        // Z_BUF_ERROR while input remains means zlib used none of it, so looping again would never
        // end.
        if (rc == Z_BUF_ERROR && z.avail_in > 0) {
            s.error = QStringLiteral("damaged gzip data: no progress");
            return false;
        }
        if (rc == Z_BUF_ERROR)
            break; // nothing more without more input
    } while (z.avail_in > 0 || z.avail_out == 0);
    return true;
}

GunzipResult GunzipStream::Result() const
{
    const State &s = *state_;
    if (!s.error.isEmpty())
        return Fail(s.written, s.error);
    if (!s.sawData)
        return Fail(0, QStringLiteral("no gzip data"));
    // This also covers input that stops inside a member, including trailing bytes that begin a
    // member which never ends.
    if (!s.memberEnded)
        return Fail(s.written, QStringLiteral("gzip data cut short"));
    return {true, s.written, {}};
}

GunzipResult GunzipDevice(QIODevice &source, QIODevice &target, qint64 maxOutput,
                          const std::function<bool()> &stop)
{
    GunzipStream stream(maxOutput);
    std::vector<char> in(kGzipBlock);
    const auto write = [&target](const char *data, size_t size) {
        return target.write(data, qint64(size)) == qint64(size);
    };
    const auto writeError = [&target] { return target.errorString(); };
    for (;;) {
        if (stop && stop())
            return Fail(stream.Result().bytes, QStringLiteral("stopped"));
        const qint64 n = source.read(in.data(), kGzipBlock);
        if (n < 0)
            return Fail(stream.Result().bytes, QStringLiteral("read error: ") + source.errorString());
        if (n == 0)
            break;
        // A failed Feed ends the loop, and Result then returns the reason Feed recorded.
        if (!stream.Feed(in.data(), size_t(n), write, writeError))
            break;
    }
    return stream.Result();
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
    // A file is only rewound, so its old bytes stay until they are overwritten. A buffer is
    // emptied instead.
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
    // When the old content was longer, its tail is cut. For example, a 5000-byte gzip file that
    // unpacks to 3000 bytes leaves 2000 bytes to remove.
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
    // A maxOutput above 0 can only lower the cap. For example, asking for 1 GiB on a buffer still
    // yields 256 MiB.
    GunzipResult result = GunzipDevice(stream, unpacked, maxOutput > 0 ? std::min(maxOutput, cap) : cap, stop);
    if (!result.ok)
        return result;
    QString error;
    if (!ReplaceContent(stream, unpacked, result.bytes, error))
        return Fail(0, error);
    // The stream is left at its start, ready to be read.
    stream.seek(0);
    return result;
}
