/*
 * Builds usage-store bytes for the tests. A record is a 2-byte key, an 8-byte length that counts
 * its own 10-byte header, a 4-byte unpacked length and the zlib-compressed payload, with every
 * integer little-endian.
 */
#include "tests/connection/usage_store_fixture.h"

#include "platform/ansi_codepage.h"

#include <zlib.h>

namespace conntest {

// Low byte first, keeping only the lowest `bytes` bytes: LittleEndian(0x0102, 2) gives 02 01.
QByteArray LittleEndian(uint64_t value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

QByteArray UsageRecord(int16_t key, const QByteArray &payload, int64_t lengthDelta, int32_t announcedDelta)
{
    QByteArray packed(int(compressBound(uLong(payload.size()))), '\0');
    uLongf size = uLongf(packed.size());
    compress(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(payload.constData()),
             uLong(payload.size()));
    packed.resize(int(size));
    const QByteArray body = LittleEndian(uint32_t(payload.size() + announcedDelta), 4) + packed;
    // If the payload compresses to 20 bytes, the body is 24 bytes and the length field holds 34.
    return LittleEndian(uint16_t(key), 2) + LittleEndian(uint64_t(10 + body.size() + lengthDelta), 8) + body;
}

QByteArray UsagePayload(const QStringList &names, const QStringList &dates, const QStringList &counts)
{
    // Every line, the last included, ends in CRLF. Names {a}, dates {d} and counts {1} give a, d
    // and 1, each followed by CRLF, in the ANSI code page.
    return platform::ToAnsi((names + dates + counts).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

} // namespace conntest
