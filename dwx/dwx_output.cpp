/*
 * Appends little-endian DWX fields to an in-memory buffer.
 */
#include "dwx/dwx_output.h"

#include "dwx/dwx_layout.h"
#include "platform/ansi_codepage.h"

#include <QtEndian>

#include <algorithm>
#include <bit>

namespace dwx {

void DwxOutput::Unsigned(quint32 value, int width)
{
    uchar bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    // Only the low `width` bytes go out: 0x01020304 with width 3 writes 04 03 02.
    data_.append(reinterpret_cast<const char *>(bytes), std::clamp(width, 1, 4));
}

void DwxOutput::F32(float value)
{
    Unsigned(std::bit_cast<quint32>(value), 4);
}

void DwxOutput::F64(double value)
{
    uchar bytes[8];
    qToLittleEndian<quint64>(std::bit_cast<quint64>(value), bytes);
    data_.append(reinterpret_cast<const char *>(bytes), 8);
}

void DwxOutput::NameField(const QString &name)
{
    QByteArray field = platform::ToAnsi(name);
    // Cut at the first zero byte and at 31 bytes, then padded with zeros to 32.
    field.truncate(std::min<qsizetype>(qstrnlen(field.constData(), field.size()), kNameFieldSize - 1));
    data_.append(field.leftJustified(kNameFieldSize, '\0'));
}

} // namespace dwx
