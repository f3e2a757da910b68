#pragma once

#include <QtGlobal>

// Sizes shared by the DWX layouts, and the number conversions whose results
// the file format fixes.
namespace dwx {

constexpr int kNameFieldSize = 32;
// Reserved fields of a mesh group in versions 201 to 203; the last two are
// 16-bit fields written as 1.
constexpr int kReservedBlockSize = 61;
constexpr int kReservedZeroBytes = kReservedBlockSize - 4;
// Counts and indices of version 203 are three bytes wide.
constexpr quint32 kMaxThreeByteValue = 0xFFFFFF;

// Bytes per face index in a version 204 mesh group: the narrowest unsigned
// width that holds the point count itself.
constexpr int IndexWidth(quint32 pointCount)
{
    if (pointCount <= 0xFF)
        return 1;
    if (pointCount <= 0xFFFF)
        return 2;
    if (pointCount <= kMaxThreeByteValue)
        return 3;
    return 4;
}

// value truncated toward zero to a signed 16-bit number. Values beyond the
// range give its nearest end rather than wrapping to the other side, and a NaN
// gives 0.
qint16 TruncateToInt16(double value);

// The origin in tenths that the headers of versions 201 to 203 hold.
inline qint16 ToTenths(float origin)
{
    return TruncateToInt16(double(origin) * 10.0);
}

} // namespace dwx
