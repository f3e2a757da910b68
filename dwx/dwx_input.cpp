/*
 * Reads little-endian DWX fields with a failure flag that stays set once set and a count of the
 * bytes left. Every read goes through Take, which fails once a read would pass the end and then
 * yields zeros; Count uses the bytes left to reject counts the file cannot hold.
 */
#include "dwx/dwx_input.h"

#include "dwx/dwx_layout.h"
#include "platform/ansi_codepage.h"

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>

namespace dwx {

DwxInput::DwxInput(QIODevice &device)
    : device_(device), remaining_(std::max<qint64>(device.size() - device.pos(), 0))
{
}

bool DwxInput::Take(char *out, qint64 size)
{
    // Once the input has failed, no further bytes are read from the device.
    if (ok_ && size <= remaining_ && device_.read(out, size) == size) {
        remaining_ -= size;
        return true;
    }
    ok_ = false;
    // Zeros make every value read after a failure predictable.
    std::memset(out, 0, size_t(size));
    return false;
}

quint32 DwxInput::Unsigned(int width)
{
    uchar bytes[4] = {};
    // The width is clamped to 1 to 4 and the array starts zeroed, so e.g. the three bytes 01 02 03
    // give 0x030201.
    Take(reinterpret_cast<char *>(bytes), std::clamp(width, 1, 4));
    return qFromLittleEndian<quint32>(bytes);
}

quint8 DwxInput::U8()
{
    return quint8(Unsigned(1));
}

qint16 DwxInput::I16()
{
    return qint16(quint16(Unsigned(2)));
}

qint32 DwxInput::I32()
{
    return qint32(Unsigned(4));
}

float DwxInput::F32()
{
    return std::bit_cast<float>(Unsigned(4));
}

double DwxInput::F64()
{
    uchar bytes[8] = {};
    Take(reinterpret_cast<char *>(bytes), 8);
    return std::bit_cast<double>(qFromLittleEndian<quint64>(bytes));
}

void DwxInput::Bytes(quint8 *out, qint64 size)
{
    if (size > 0)
        Take(reinterpret_cast<char *>(out), size);
}

void DwxInput::Skip(qint64 size)
{
    if (size <= 0)
        return;
    if (ok_ && size <= remaining_ && device_.skip(size) == size)
        remaining_ -= size;
    else
        ok_ = false;
}

QString DwxInput::NameField()
{
    char field[kNameFieldSize];
    Take(field, kNameFieldSize);
    // The text stops at the first zero byte, or after 32 bytes when there is none.
    return platform::FromAnsi(QByteArray(field, qsizetype(qstrnlen(field, kNameFieldSize))));
}

qsizetype DwxInput::Count(qint64 count, qint64 minRecordBytes)
{
    // E.g. with 100 bytes left and 40 per record, at most 2 records are accepted.
    if (!ok_ || count < 0 || count > remaining_ / std::max<qint64>(minRecordBytes, 1)) {
        ok_ = false;
        return 0;
    }
    return qsizetype(count);
}

} // namespace dwx
