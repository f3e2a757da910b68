// The tables of client data sets and our own reader and writer of their binary data packets, one
// packet per .xdb chunk (the header's size, 24, at byte 8, as the design programs' run-time reads
// it).
#include "tiledb/client_data_set.h"

#include "platform/little_endian.h"

#include <algorithm>
#include <vector>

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

namespace {

const QByteArray kChangeLogName = QByteArrayLiteral("CHANGE_LOG");

// The change log names, per change, the record it made (counted from 1), the
// record that record replaces (0 for none) and what was done. A record edited
// again and again forms a chain through the log, and the records of a chain
// need not stand next to each other: other records' changes fall between.
// Only links back to an earlier record are taken, so no chain can loop.
std::vector<qsizetype> ReplacedRecords(const DataSet &dataSet)
{
    std::vector<qsizetype> replaced(size_t(dataSet.rows.size()), -1);
    const Property *log = dataSet.Find(kChangeLogName);
    if (!log || log->type != (kUInt | kArrayFlag) || log->size != 4 || log->data.size() < 4)
        return replaced;
    const uint32_t count = platform::ReadLe32(log->data, 0);
    if (count % 3 != 0 || log->data.size() != 4 + qsizetype(count) * 4)
        return replaced;
    for (uint32_t i = 0; i < count; i += 3) {
        const qint64 record = qint64(platform::ReadLe32(log->data, 4 + 4 * qsizetype(i))) - 1;
        const qint64 before = qint64(platform::ReadLe32(log->data, 8 + 4 * qsizetype(i))) - 1;
        if (record < dataSet.rows.size() && before >= 0 && before < record)
            replaced[size_t(record)] = qsizetype(before);
    }
    return replaced;
}

} // namespace

QList<Row> MergedRows(const DataSet &dataSet)
{
    const QList<Row> &rows = dataSet.rows;
    std::vector<qsizetype> replaced = ReplacedRecords(dataSet);
    // Values as each record shows them, and the first record of its chain,
    // whose place in the table an edited record keeps.
    QList<QVariantList> values;
    std::vector<qsizetype> chainStart(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A packet without a log: a changed record follows its original.
        if (replaced[size_t(i)] < 0 && (rows[i].status & kModified) && i > 0 && (rows[i - 1].status & kOriginal))
            replaced[size_t(i)] = i - 1;
        const qsizetype before = replaced[size_t(i)];
        chainStart[size_t(i)] = before < 0 ? i : chainStart[size_t(before)];
        QVariantList shown = rows[i].values;
        for (qsizetype f = 0; f < shown.size(); ++f) {
            if (f < rows[i].unchanged.size() && rows[i].unchanged.testBit(f))
                shown[f] = before >= 0 && f < values[before].size() ? values[before][f] : QVariant();
        }
        values.append(shown);
    }
    std::vector<qsizetype> current;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Originals stand for their record only until the change after them.
        if (!(rows[i].status & (kOriginal | kDeleted | kUnused)))
            current.push_back(i);
    }
    std::stable_sort(current.begin(), current.end(),
                     [&](qsizetype a, qsizetype b) { return chainStart[size_t(a)] < chainStart[size_t(b)]; });
    QList<Row> merged;
    for (const qsizetype i : current)
        merged.append({kUnmodified, values[i], QBitArray(values[i].size())});
    return merged;
}

} // namespace cds
