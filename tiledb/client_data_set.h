#pragma once

#include <QBitArray>
#include <QByteArray>
#include <QList>
#include <QVariant>

#include <cstdint>
#include <optional>

// An in-memory table in the form that the VCL's client data sets save in
// their binary data packets: field descriptors, optional parameters of the
// whole data set, and records, each with a status and its values. The codec
// (client_data_set_codec.h) reads and writes the packets.
namespace cds {

// Field types of the packet format; a type word holds one of these in its
// low six bits, with the two flags below.
enum FieldType : uint16_t {
    kInt = 1,
    kUInt = 2,
    kBool = 3,
    kFloat = 4,       // IEEE, 8 bytes
    kBcd = 5,
    kDate = 6,        // 32-bit day number, 1 for 0001-01-01
    kTime = 7,        // 32-bit milliseconds since midnight
    kTimestamp = 8,   // 64-bit float, milliseconds counted from the day before 0001-01-01
    kZString = 9,     // 8-bit text in the ANSI code page
    kUnicode = 10,    // UTF-16
    kBytes = 11,
    kAdt = 12,
    kArray = 13,
    kEmbeddedTable = 14,
    kReference = 15,
    kBigDecimal = 16,
    kSqlDateTime = 17,
    kFmtBcd = 18,
    kSingle = 27,
    kDateTimeOffset = 36,
};
constexpr uint16_t kTypeMask = 0x3f;
constexpr uint16_t kVarying = 0x40;  // a length of `size` bytes, then the data
constexpr uint16_t kArrayFlag = 0x80;  // parameters only: a 32-bit count of `size`-byte items

// Field attributes.
constexpr uint16_t kHidden = 0x01;
constexpr uint16_t kReadOnly = 0x02;
constexpr uint16_t kRequired = 0x04;
constexpr uint16_t kLink = 0x08;

// Record status bits.
constexpr uint8_t kUnmodified = 0x00;
constexpr uint8_t kOriginal = 0x01;  // the values before a change that follows
constexpr uint8_t kDeleted = 0x02;
constexpr uint8_t kInserted = 0x04;
constexpr uint8_t kModified = 0x08;
constexpr uint8_t kUnused = 0x20;
constexpr uint8_t kDetailUpdates = 0x40;

// A named value, of a field or of the whole data set, kept in its stored
// form: for a plain type `size` bytes, for a varying one the length and the
// data, for an array the count and the items.
struct Property {
    QByteArray name;
    uint16_t size = 0;
    uint16_t type = 0;
    QByteArray data;

    static Property Integer(const QByteArray &name, int32_t value);
    static Property UInt16(const QByteArray &name, uint16_t value);
    static Property Text(const QByteArray &name, const QByteArray &value);
    // The value of a plain signed or unsigned integer of 1, 2, 4 or 8 bytes.
    std::optional<qint64> ToInteger() const;
    // The data of a varying value without its length.
    std::optional<QByteArray> ToBytes() const;
    bool operator==(const Property &) const = default;
};

struct Field {
    QByteArray name;
    uint16_t size = 0;  // bytes of a plain value, or of the length of a varying one
    uint16_t type = 0;
    uint16_t attributes = 0;
    QList<Property> properties;

    const Property *Find(const QByteArray &propertyName) const;
    bool operator==(const Field &) const = default;
};

// Values by field: null is a null QVariant; kInt and kUInt give qint64 (or
// quint64 for 8-byte unsigned), kBool bool, kFloat and kSingle double, kDate
// QDate, kTime QTime, kTimestamp QDateTime (the stored wall-clock time in
// UTC; a QDateTime given to the encoder is written by its own date and time
// fields, whatever its zone), kZString and kUnicode
// QString, every other type QByteArray of its stored bytes. `unchanged` marks
// the fields that a modified record leaves as its original had them.
struct Row {
    uint8_t status = kUnmodified;
    QVariantList values;
    QBitArray unchanged;
    bool operator==(const Row &) const = default;
};

struct DataSet {
    QList<Field> fields;
    QList<Property> properties;
    QList<Row> rows;

    const Property *Find(const QByteArray &propertyName) const;
    // Replaces a property of that name or appends it.
    void Set(const Property &property);
    int FieldIndex(const QByteArray &fieldName) const;  // -1 when absent
    bool operator==(const DataSet &) const = default;
};

// The rows as the data set shows them once its change log is merged:
// deleted and superseded records left out, a modified record completed with
// the values of the record it replaced where it left them unchanged, every
// status cleared. The data set's CHANGE_LOG parameter says which record a
// change replaced (without one, the record just before a changed one is its
// original); an edited record keeps the place of the record its chain of
// edits began with.
QList<Row> MergedRows(const DataSet &dataSet);

} // namespace cds
