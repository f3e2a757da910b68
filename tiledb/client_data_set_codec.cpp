/*
 * Reads and writes the little-endian client-data-set packet declared in the header. Decoding goes
 * from DecodePacket through a bounds-checked Cursor: the fixed header, each field descriptor
 * (ReadField, ReadProperties, CheckField), the data set's parameters, then each record through
 * ReadRow and DecodeValue. Any decoding failure is thrown as DecodeError, and Decode turns it into
 * an empty result and an error text. Encode first builds the descriptors and parameters so their
 * size gives the records' offset, then writes the header and each record through WriteRow and
 * ValueBytes. Encoding failures throw std::invalid_argument.
 */
#include "tiledb/client_data_set_codec.h"

#include "platform/ansi_codepage.h"
#include "platform/little_endian.h"

#include <QDateTime>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

using namespace cds;

// Header bytes are 4 (magic) + 2 + 2 (version) + 4 (header size) + 2 (field count) + 4 (record
// count) + 4 (flags) + 2 (records offset) = 24.
constexpr int kHeaderSize = 24;
constexpr uint16_t kVersionMajor = 1;
constexpr uint16_t kVersionMinor = 0;
constexpr uint32_t kMetadataIncluded = 1;
constexpr uint32_t kContainsDataOffset = 2;
// 24 × 60 × 60 × 1000 milliseconds.
constexpr qint64 kMsPerDay = 86400000;
// Day 1 of the packets' date numbers is 0001-01-01.
const qint64 kFirstDay = QDate(1, 1, 1).toJulianDay();

// Thrown only while decoding and caught in Decode; Encode rethrows the CheckField failure as
// std::invalid_argument.
struct DecodeError {
    QString text;
};

// Reads forward through the packet; running past its end is an error.
class Cursor {
public:
    explicit Cursor(QByteArrayView data) : data_(data) {}

    // The range is checked before sliced, so a slice never reaches past the packet; the cursor
    // moves only on success.
    QByteArrayView Take(qint64 size)
    {
        if (!platform::HasRange(data_, at_, size))
            throw DecodeError{QStringLiteral("The data packet ends inside a value at offset %1").arg(at_)};
        const QByteArrayView part = data_.sliced(at_, size);
        at_ += size;
        return part;
    }
    // Assembles `size` bytes (at most 8), lowest byte first: bytes 34 12 with size 2 give 0x1234.
    uint64_t Number(int size)
    {
        const QByteArrayView bytes = Take(size);
        uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= uint64_t(uint8_t(bytes[i])) << (8 * i);
        return value;
    }
    uint8_t U8() { return uint8_t(Number(1)); }
    uint16_t U16() { return uint16_t(Number(2)); }
    uint32_t U32() { return uint32_t(Number(4)); }
    // One length byte, then the name, so a name has at most 255 bytes.
    QByteArray Name() { return Take(U8()).toByteArray(); }
    qint64 At() const { return at_; }

private:
    QByteArrayView data_;
    qint64 at_ = 0;
};

void PutLe(QByteArray &out, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// The widths a varying value's length prefix may have; `size` of a varying field or parameter is
// that width.
bool IsVaryingSize(uint16_t size)
{
    return size == 1 || size == 2 || size == 4;
}

// Types the packet can hold in a flat table; the others nest fields.
bool IsFlatType(uint16_t kind)
{
    return (kind >= kInt && kind <= kBytes) || kind == kBigDecimal || kind == kSqlDateTime || kind == kFmtBcd
        || kind == kSingle || kind == kDateTimeOffset;
}

// Run both on decoding and before encoding, so both sides accept the same fields: flat types only,
// no arrays, and a varying field needs a 1-, 2- or 4-byte length prefix.
void CheckField(const Field &field)
{
    const uint16_t kind = field.type & kTypeMask;
    if (!IsFlatType(kind) || (field.type & kArrayFlag))
        throw DecodeError{QStringLiteral("The field %1 is of type %2, which this reader does not take")
                              .arg(QString::fromLatin1(field.name))
                              .arg(field.type)};
    if ((field.type & kVarying) && !IsVaryingSize(field.size))
        throw DecodeError{QStringLiteral("The field %1 has a length of %2 bytes").arg(QString::fromLatin1(field.name)).arg(field.size)};
}

// The value is kept as stored: everything behind the name, size and type.
Property ReadProperty(Cursor &in, QByteArrayView packet)
{
    Property property;
    property.name = in.Name();
    property.size = in.U16();
    property.type = in.U16();
    const qint64 start = in.At();
    // The value's extent depends on the flags: an array is a 32-bit count times `size` bytes; a
    // varying value is a length of `size` bytes and then that many bytes; any other is `size`
    // bytes.
    if (property.type & kArrayFlag) {
        const uint32_t count = in.U32();
        // The product is taken in 64 bits: up to 4294967295 × 65535 does not overflow.
        in.Take(qint64(count) * property.size);
    } else if (property.type & kVarying) {
        if (!IsVaryingSize(property.size))
            throw DecodeError{QStringLiteral("The parameter %1 has a length of %2 bytes").arg(QString::fromLatin1(property.name)).arg(property.size)};
        in.Take(qint64(in.Number(property.size)));
    } else {
        in.Take(property.size);
    }
    // data starts behind the type, so it includes an array's count or a varying value's length:
    // size 1 with length byte 3 gives 4 bytes, which WriteProperty writes back unchanged.
    property.data = packet.sliced(start, in.At() - start).toByteArray();
    return property;
}

QList<Property> ReadProperties(Cursor &in, QByteArrayView packet)
{
    QList<Property> properties;
    for (uint16_t count = in.U16(); count > 0; --count)
        properties.append(ReadProperty(in, packet));
    return properties;
}

Field ReadField(Cursor &in, QByteArrayView packet)
{
    Field field;
    field.name = in.Name();
    field.size = in.U16();
    field.type = in.U16();
    field.attributes = in.U16();
    field.properties = ReadProperties(in, packet);
    CheckField(field);
    return field;
}

// Only called with 1, 2, 4 or 8 bytes. An unsigned 8-byte value stays quint64, since qint64 might
// not hold it.
QVariant Integer(QByteArrayView bytes, bool isSigned)
{
    const int size = int(bytes.size());
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint64_t(uint8_t(bytes[i])) << (8 * i);
    if (!isSigned)
        return size == 8 ? QVariant(quint64(value)) : QVariant(qint64(value));
    // Sign extension: 2 bytes FF FF give 0xFFFF, shifted left 48 and arithmetically back 48, which
    // yields -1.
    const int shift = 64 - 8 * size;
    return QVariant(qint64(value << shift) >> shift);
}

double Float(QByteArrayView bytes)
{
    // Any size other than 4 is read as 8 bytes; callers check the size first.
    if (bytes.size() == 4) {
        const uint32_t raw = platform::ReadLe32(bytes, 0);
        float value;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    const uint64_t raw = platform::ReadLe64(bytes, 0);
    double value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

// Milliseconds since day 0 of the packet's calendar, which falls on the day
// before 0001-01-01, as a wall-clock time in UTC, where no daylight-saving
// gap moves it. Counts that a double does not hold to the millisecond stay
// as stored bytes.
QVariant Timestamp(QByteArrayView bytes)
{
    const double ms = Float(bytes);
    // Beyond 2^53 a double no longer holds every integer, so such counts stay raw.
    if (!std::isfinite(ms) || std::fabs(ms) > double(1LL << 53))
        return bytes.toByteArray();
    const qint64 whole = std::llround(ms);
    // Floor division for negative counts: -1 gives days -1 and rest 86399999, the last millisecond
    // of the day before day 0. 86400000 gives day 1, 0001-01-01 at midnight.
    const qint64 days = whole >= 0 ? whole / kMsPerDay : -((-whole + kMsPerDay - 1) / kMsPerDay);
    const qint64 rest = whole - days * kMsPerDay;
    // rest lies in [0, kMsPerDay), so the int cast and the time are valid.
    return QDateTime(QDate::fromJulianDay(kFirstDay - 1 + days), QTime::fromMSecsSinceStartOfDay(int(rest)), Qt::UTC);
}

QString Utf16(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size() / 2);
    // A trailing odd byte is dropped.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(platform::ReadLe16(bytes, i))));
    return text;
}

// Each typed case checks that the field is fixed and that the size matches. Anything else falls
// through to the raw bytes, which ValueBytes writes back as they are.
QVariant DecodeValue(const Field &field, QByteArrayView bytes)
{
    const uint16_t kind = field.type & kTypeMask;
    const qsizetype size = bytes.size();
    const bool plain = !(field.type & kVarying);
    switch (kind) {
    case kInt:
    case kUInt:
        if (plain && (size == 1 || size == 2 || size == 4 || size == 8))
            return Integer(bytes, kind == kInt);
        break;
    case kBool:
        if (plain && (size == 1 || size == 2 || size == 4))
            return Integer(bytes, false).toULongLong() != 0;
        break;
    case kFloat:
    case kSingle:
        if (plain && size == (kind == kSingle ? 4 : 8))
            return Float(bytes);
        break;
    case kDate:
        if (plain && size == 4)
            return QDate::fromJulianDay(kFirstDay - 1 + qint64(int32_t(platform::ReadLe32(bytes, 0))));
        break;
    case kTime:
        // Only counts below a whole day make a valid QTime; others stay raw.
        if (plain && size == 4 && platform::ReadLe32(bytes, 0) < uint32_t(kMsPerDay))
            return QTime::fromMSecsSinceStartOfDay(int(platform::ReadLe32(bytes, 0)));
        break;
    case kTimestamp:
        if (plain && size == 8)
            return Timestamp(bytes);
        break;
    // Decoded through the ANSI code page whether fixed or varying.
    case kZString: return platform::FromAnsi(bytes.toByteArray());
    case kUnicode:
        // A fixed field of an odd size would not take its text back.
        if (!plain || size % 2 == 0)
            return Utf16(bytes);
        break;
    default: break;
    }
    return bytes.toByteArray();
}

Row ReadRow(Cursor &in, const QList<Field> &fields)
{
    Row row;
    row.status = in.U8();
    // Two state bits per field, four to a byte: 5 fields take 2 bytes, and field 4 sits in the low
    // bits of byte 1.
    const QByteArrayView states = in.Take((fields.size() + 3) / 4);
    row.unchanged = QBitArray(fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const int state = (uint8_t(states[i / 4]) >> (2 * (i % 4))) & 3;
        if (state == 3)
            throw DecodeError{QStringLiteral("A record marks the field %1 both null and unchanged").arg(QString::fromLatin1(fields[i].name))};
        if (state != 0) {
            row.unchanged.setBit(i, state == 2);
            // Null and unchanged fields still get a null placeholder, so values stays aligned with
            // fields; the unchanged bit tells them apart.
            row.values.append(QVariant());
            continue;
        }
        const Field &field = fields[i];
        // The length prefix is field.size bytes wide, which CheckField limited to 1, 2 or 4.
        const qint64 length = (field.type & kVarying) ? qint64(in.Number(field.size)) : field.size;
        row.values.append(DecodeValue(field, in.Take(length)));
    }
    return row;
}

cds::DataSet DecodePacket(QByteArrayView packet)
{
    // The length check guarantees that the magic's 4 bytes are there before they are read.
    if (packet.size() < kHeaderSize || platform::ReadLe32(packet, 0) != ClientDataSetCodec::kMagic)
        throw DecodeError{QStringLiteral("Not a client data set packet")};
    Cursor in(packet);
    // Skips magic, version and header size. The descriptors are read right at byte 24, whatever
    // header size or records offset the packet states.
    in.Take(12);
    const uint16_t fieldCount = in.U16();
    const uint32_t rowCount = in.U32();
    const uint32_t flags = in.U32();
    in.U16();  // offset of the records, which the descriptors lead to anyway
    if (!(flags & kMetadataIncluded))
        throw DecodeError{QStringLiteral("The data packet holds no field descriptors")};
    cds::DataSet dataSet;
    for (uint16_t i = 0; i < fieldCount; ++i)
        dataSet.fields.append(ReadField(in, packet));
    dataSet.properties = ReadProperties(in, packet);
    // The count comes from the packet: rows are added as their bytes are read.
    for (uint32_t i = 0; i < rowCount; ++i)
        dataSet.rows.append(ReadRow(in, dataSet.fields));
    return dataSet;
}

// Encoding.

[[noreturn]] void Refuse(const Field &field, const QString &why)
{
    // The message is prefixed with the field's name and converted to std::string for
    // std::invalid_argument.
    throw std::invalid_argument(QStringLiteral("Field %1: %2").arg(QString::fromLatin1(field.name), why).toStdString());
}

void WriteProperty(QByteArray &out, const Property &property)
{
    if (property.name.size() > 0xff)
        throw std::invalid_argument("parameter name longer than 255 bytes");
    out.append(char(property.name.size()));
    out += property.name;
    PutLe(out, property.size, 2);
    PutLe(out, property.type, 2);
    // data already carries any count or length prefix, mirroring ReadProperty.
    out += property.data;
}

void WriteProperties(QByteArray &out, const QList<Property> &properties)
{
    if (properties.size() > 0xffff)
        throw std::invalid_argument("more than 65535 parameters");
    // The count is 16 bits, as ReadProperties reads it.
    PutLe(out, uint64_t(properties.size()), 2);
    for (const Property &property : properties)
        WriteProperty(out, property);
}

QByteArray Utf16Bytes(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text)
        PutLe(bytes, c.unicode(), 2);
    return bytes;
}

QByteArray FloatBytes(double value, qsizetype size)
{
    QByteArray bytes;
    if (size == 4) {
        // A 4-byte field narrows the double to float; any other size writes all 8 bytes.
        const float single = float(value);
        uint32_t raw;
        std::memcpy(&raw, &single, sizeof raw);
        PutLe(bytes, raw, 4);
    } else {
        uint64_t raw;
        std::memcpy(&raw, &value, sizeof raw);
        PutLe(bytes, raw, 8);
    }
    return bytes;
}

// An invalid date or time would come out as a made-up day (its Julian day
// is the lowest integer, which the subtraction overflows) or as midnight.
void RefuseInvalid(const Field &field, bool valid)
{
    if (!valid)
        Refuse(field, QStringLiteral("a date or time that is no valid value"));
}

QByteArray TimestampBytes(const Field &field, const QDateTime &value)
{
    RefuseInvalid(field, value.isValid());
    // The inverse of Timestamp: 0001-01-01 is day 1, so its midnight becomes 86400000 ms.
    const qint64 days = value.date().toJulianDay() - (kFirstDay - 1);
    return FloatBytes(double(days * kMsPerDay + value.time().msecsSinceStartOfDay()), 8);
}

// The stored bytes of a value, without the length of a varying one. A
// QByteArray is taken as the stored bytes whatever the type.
QByteArray ValueBytes(const Field &field, const QVariant &value)
{
    // Raw bytes are how DecodeValue returns values it could not interpret, so they round-trip
    // unchanged.
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    QByteArray bytes;
    switch (field.type & kTypeMask) {
    case kInt:
    case kUInt:
    case kBool:
        // Signed values are written in two's complement and PutLe keeps only the low field.size
        // bytes: -1 in 2 bytes is FF FF.
        PutLe(bytes, value.typeId() == QMetaType::ULongLong ? value.toULongLong() : uint64_t(value.toLongLong()), field.size);
        return bytes;
    case kFloat:
    case kSingle: return FloatBytes(value.toDouble(), field.size);
    case kDate:
        RefuseInvalid(field, value.toDate().isValid());
        PutLe(bytes, uint64_t(value.toDate().toJulianDay() - (kFirstDay - 1)), 4);
        return bytes;
    case kTime:
        RefuseInvalid(field, value.toTime().isValid());
        PutLe(bytes, uint64_t(value.toTime().msecsSinceStartOfDay()), 4);
        return bytes;
    case kTimestamp: return TimestampBytes(field, value.toDateTime());
    case kZString: return platform::ToAnsi(value.toString());
    case kUnicode: return Utf16Bytes(value.toString());
    // Refuse never returns, so no case leaves the switch without a result.
    default: Refuse(field, QStringLiteral("its values are written only as stored bytes"));
    }
}

void WriteRow(QByteArray &out, const QList<Field> &fields, const Row &row)
{
    if (row.values.size() != fields.size())
        throw std::invalid_argument("a row has not one value per field");
    out.append(char(row.status));
    QByteArray states((fields.size() + 3) / 4, '\0');
    QByteArray values;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const Field &field = fields[i];
        // Unchanged wins over null. Positions past the end of a short unchanged array count as not
        // unchanged.
        const bool unchanged = i < row.unchanged.size() && row.unchanged.testBit(i);
        const int state = unchanged ? 2 : row.values[i].isNull() ? 1 : 0;
        // ORs the state into its 2-bit slot: a null field 5 sets bit 2 of byte 1.
        states[i / 4] = char(uint8_t(states[i / 4]) | state << (2 * (i % 4)));
        if (state != 0)
            continue;
        const QByteArray bytes = ValueBytes(field, row.values[i]);
        if (field.type & kVarying) {
            // A prefix of field.size bytes must hold the length: with size 1, up to 255 bytes
            // pass.
            if (uint64_t(bytes.size()) >> (8 * field.size) != 0)
                Refuse(field, QStringLiteral("a value of %1 bytes does not fit").arg(bytes.size()));
            PutLe(values, uint64_t(bytes.size()), field.size);
        } else if (bytes.size() != field.size) {
            Refuse(field, QStringLiteral("a value of %1 bytes in a field of %2").arg(bytes.size()).arg(field.size));
        }
        values += bytes;
    }
    // State bytes come before the values, the order ReadRow reads them in.
    out += states + values;
}

} // namespace

std::optional<cds::DataSet> ClientDataSetCodec::Decode(QByteArrayView packet, QString *error)
{
    // Only DecodeError is caught; error is written only when a pointer is given.
    try {
        return DecodePacket(packet);
    } catch (const DecodeError &failure) {
        if (error)
            *error = failure.text;
        return std::nullopt;
    }
}

QByteArray ClientDataSetCodec::Encode(const cds::DataSet &dataSet)
{
    // The limits are those of the 16-bit field count and the 32-bit record count.
    if (dataSet.fields.size() > 0xffff || dataSet.rows.size() > qsizetype(UINT32_MAX))
        throw std::invalid_argument("too many fields or rows for a data packet");
    QByteArray metadata;
    for (const Field &field : dataSet.fields) {
        try {
            CheckField(field);
        } catch (const DecodeError &failure) {
            throw std::invalid_argument(failure.text.toStdString());
        }
        if (field.name.size() > 0xff)
            throw std::invalid_argument("field name longer than 255 bytes");
        metadata.append(char(field.name.size()));
        metadata += field.name;
        PutLe(metadata, field.size, 2);
        PutLe(metadata, field.type, 2);
        PutLe(metadata, field.attributes, 2);
        WriteProperties(metadata, field.properties);
    }
    WriteProperties(metadata, dataSet.properties);
    // The records' offset is known only once the metadata is built. Past 65535 the flag is cleared
    // and 0 is written; the decoder here ignores the offset either way.
    const qsizetype dataOffset = kHeaderSize + metadata.size();
    const bool offsetFits = dataOffset <= 0xffff;

    QByteArray packet;
    PutLe(packet, kMagic, 4);
    PutLe(packet, kVersionMajor, 2);
    PutLe(packet, kVersionMinor, 2);
    // The header size is written as 24.
    PutLe(packet, kHeaderSize, 4);
    PutLe(packet, uint64_t(dataSet.fields.size()), 2);
    PutLe(packet, uint64_t(dataSet.rows.size()), 4);
    PutLe(packet, kMetadataIncluded | (offsetFits ? kContainsDataOffset : 0), 4);
    PutLe(packet, offsetFits ? uint64_t(dataOffset) : 0, 2);
    packet += metadata;
    for (const Row &row : dataSet.rows)
        WriteRow(packet, dataSet.fields, row);
    return packet;
}
