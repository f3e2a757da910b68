#pragma once

#include <QIODevice>
#include <QString>

#include <functional>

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
