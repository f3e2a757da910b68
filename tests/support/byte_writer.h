#pragma once

#include <QByteArray>

#include <cstdint>

// Little-endian fields written into fixture files that tests build byte by
// byte; the array grows to hold a field written past its end.
namespace testsupport {

inline void PutLe(QByteArray &bytes, qsizetype at, uint64_t value, int size)
{
    if (bytes.size() < at + size)
        bytes.resize(at + size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

inline void Put16(QByteArray &bytes, qsizetype at, uint64_t value) { PutLe(bytes, at, value, 2); }
inline void Put32(QByteArray &bytes, qsizetype at, uint64_t value) { PutLe(bytes, at, value, 4); }

} // namespace testsupport
