#include "tiledb/client_data_set.h"

#include "platform/little_endian.h"

namespace cds {

namespace {

QByteArray Le(uint64_t value, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

} // namespace

Property Property::Integer(const QByteArray &name, int32_t value)
{
    return {name, 4, kInt, Le(uint32_t(value), 4)};
}

Property Property::UInt16(const QByteArray &name, uint16_t value)
{
    return {name, 2, kUInt, Le(value, 2)};
}

Property Property::Text(const QByteArray &name, const QByteArray &value)
{
    const uint16_t size = value.size() < 0x100 ? 1 : 2;
    return {name, size, uint16_t(kZString | kVarying), Le(uint64_t(value.size()), size) + value};
}

std::optional<qint64> Property::ToInteger() const
{
    const uint16_t kind = type & kTypeMask;
    if ((type & (kVarying | kArrayFlag)) || (kind != kInt && kind != kUInt) || data.size() != size)
        return std::nullopt;
    switch (size) {
    case 1: return kind == kInt ? qint64(int8_t(data[0])) : qint64(uint8_t(data[0]));
    case 2: return kind == kInt ? qint64(int16_t(platform::ReadLe16(data, 0))) : qint64(platform::ReadLe16(data, 0));
    case 4: return kind == kInt ? qint64(int32_t(platform::ReadLe32(data, 0))) : qint64(platform::ReadLe32(data, 0));
    case 8: return qint64(platform::ReadLe64(data, 0));
    default: return std::nullopt;
    }
}

std::optional<QByteArray> Property::ToBytes() const
{
    if (!(type & kVarying) || (type & kArrayFlag) || size == 0 || size > 4 || data.size() < size)
        return std::nullopt;
    uint64_t length = 0;
    for (int i = 0; i < size; ++i)
        length |= uint64_t(uint8_t(data[i])) << (8 * i);
    if (length != uint64_t(data.size() - size))
        return std::nullopt;
    return data.mid(size);
}

const Property *Field::Find(const QByteArray &propertyName) const
{
    for (const Property &property : properties) {
        if (property.name == propertyName)
            return &property;
    }
    return nullptr;
}

const Property *DataSet::Find(const QByteArray &propertyName) const
{
    for (const Property &property : properties) {
        if (property.name == propertyName)
            return &property;
    }
    return nullptr;
}

void DataSet::Set(const Property &property)
{
    for (Property &existing : properties) {
        if (existing.name == property.name) {
            existing = property;
            return;
        }
    }
    properties.append(property);
}

int DataSet::FieldIndex(const QByteArray &fieldName) const
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields[i].name == fieldName)
            return int(i);
    }
    return -1;
}

QList<Row> MergedRows(const DataSet &dataSet)
{
    QList<Row> merged;
    std::optional<Row> original;
    for (const Row &row : dataSet.rows) {
        if (row.status & kOriginal) {
            // Stands for the record until the changed version after it.
            original = row;
            continue;
        }
        if (row.status & (kDeleted | kUnused)) {
            original.reset();
            continue;
        }
        Row shown = row;
        for (qsizetype i = 0; i < shown.values.size(); ++i) {
            if (i < shown.unchanged.size() && shown.unchanged.testBit(i))
                shown.values[i] = original && i < original->values.size() ? original->values[i] : QVariant();
        }
        shown.status = kUnmodified;
        shown.unchanged = QBitArray(shown.values.size());
        merged.append(shown);
        original.reset();
    }
    return merged;
}

} // namespace cds
