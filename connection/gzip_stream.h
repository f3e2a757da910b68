#pragma once

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

// Unpacking of gzip replies and downloads. Everything is streamed in blocks,
// and the output is capped, so a damaged or hostile reply can neither exhaust
// memory nor fill the disk.
struct GunzipResult {
    bool ok = false;
    qint64 bytes = 0;   // bytes written to the target
    QString error;      // why it failed, for logs and dialogs
};

// What a reply held in memory may unpack to.
constexpr qint64 kMaxUnpackedInMemory = qint64(256) << 20;
// What a download written to disk may unpack to.
constexpr qint64 kMaxUnpackedToFile = qint64(16) << 30;

// gzip data unpacked as it comes, in pieces of any size: several members
// one after the other are allowed, anything else after a member is damage.
class GunzipStream {
public:
    explicit GunzipStream(qint64 maxOutput);
    ~GunzipStream();
    GunzipStream(const GunzipStream &) = delete;
    GunzipStream &operator=(const GunzipStream &) = delete;

    // Unpacks `size` more bytes, handing each unpacked piece to `out`. False,
    // with Result() saying why, on damaged data, output past the cap, or
    // when `out` returns false (`writeError` is then the reason given).
    bool Feed(const char *data, size_t size, const std::function<bool(const char *, size_t)> &out,
              const std::function<QString()> &writeError = {});
    // What the data came to once the input ended: ok only when some came
    // and its last member ended.
    GunzipResult Result() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Unpacks the gzip data from `source` (current position to its end; several
// members one after the other are allowed) and appends it to `target`.
// `stop` is asked between blocks; a stop ends the call with ok = false.
GunzipResult GunzipDevice(QIODevice &source, QIODevice &target, qint64 maxOutput,
                          const std::function<bool()> &stop = {});

// Replaces the whole content of `stream` (a QBuffer or a QFile open for
// reading and writing) by its unpacked content, through a temporary file so
// that damaged or oversized data leaves the stream as it was. `maxOutput`
// (when above 0) lowers the cap of the stream's kind.
GunzipResult GunzipInPlace(QIODevice &stream, const std::function<bool()> &stop = {}, qint64 maxOutput = 0);

// Empties a QBuffer or QFile (a file that is empty already is not cut);
// false for other devices.
bool TruncateDevice(QIODevice &device);
