#pragma once

#include <QByteArrayView>

#include <cstdint>

// Field reads from untrusted binary data. A field that does not lie wholly
// inside the data reads as 0, so a caller that checked the structure's size
// once can read its fields without further checks and never leaves the data.
namespace platform {

inline bool HasRange(QByteArrayView data, qint64 at, qint64 length)
{
    return at >= 0 && length >= 0 && at <= data.size() && length <= data.size() - at;
}

inline uint16_t ReadLe16(QByteArrayView data, qint64 at)
{
    if (!HasRange(data, at, 2))
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(data.data()) + at;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t ReadLe32(QByteArrayView data, qint64 at)
{
    if (!HasRange(data, at, 4))
        return 0;
    return ReadLe16(data, at) | (static_cast<uint32_t>(ReadLe16(data, at + 2)) << 16);
}

inline uint64_t ReadLe64(QByteArrayView data, qint64 at)
{
    if (!HasRange(data, at, 8))
        return 0;
    return ReadLe32(data, at) | (static_cast<uint64_t>(ReadLe32(data, at + 4)) << 32);
}

} // namespace platform
