/*
 * Builds a Jet 4 database file in memory from table descriptions, and can write it to a path.
 * Database::Build first reserves one definition page for the catalog and one for each user table.
 * It then stores each table's rows on data pages that it appends. Next it adds that table's usage
 * maps as rows on the map page. Last it writes the definition page, which needs the row count and
 * the pointers to the map rows. Long values are stored through EncodeLongValue, on new pages of
 * their own, while a row is being encoded. Any layout that does not fit throws std::logic_error.
 */
#include "tests/support/jet4_builder.h"

#include "tests/support/byte_writer.h"

#include <QDateTime>
#include <QFile>

#include <cmath>
#include <cstring>
#include <stdexcept>

// Layout after the notes on the format that mdbtools ships: page 0 is the
// database header, page 1 holds the usage maps of all tables as rows,
// page 2 the table definition of the catalog (MSysObjects), then one
// definition page per user table, then the data and long-value pages.
namespace testsupport {

namespace {

constexpr int kPage = kJetPageSize;
constexpr int kRowCountAt = 12;        // data page: number of rows, then their offsets
// Definition writes each column's fields at fixed offsets from 0 to 23 inside such an entry.
constexpr int kColumnEntrySize = 25;
constexpr int kColumnsAt = 63;         // table definition: first column entry
constexpr int kMapBytes = 64;          // usage map: type, first page, bitmap
constexpr int kMemoHeader = 12;
// The catalog's definition page. User table i gets page kCatalogPage + 1 + i, and that number also
// marks the table's data pages as their owner.
constexpr uint32_t kCatalogPage = 2;
constexpr uint32_t kMapPage = 1;

// These append at the current end, low byte first, as Fits and AddRow read the fields back.
void Append16(QByteArray &bytes, uint64_t value) { Put16(bytes, bytes.size(), value); }
void Append32(QByteArray &bytes, uint64_t value) { Put32(bytes, bytes.size(), value); }

void AppendDouble(QByteArray &bytes, double value)
{
    // memcpy copies the bit pattern without breaking aliasing rules; the 8 bytes are then stored
    // low byte first.
    uint64_t raw;
    std::memcpy(&raw, &value, sizeof raw);
    PutLe(bytes, bytes.size(), raw, 8);
}

void AppendSingle(QByteArray &bytes, float value)
{
    uint32_t raw;
    std::memcpy(&raw, &value, sizeof raw);
    Append32(bytes, raw);
}

QByteArray Utf16(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text)
        Append16(bytes, c.unicode());
    return bytes;
}

// Access drops the high bytes when all of them are zero and marks the text
// with FF FE; mixed text switches modes with a zero byte, which we never need.
QByteArray JetText(const QString &text, bool compress)
{
    // Narrow only when compression is asked for and the text is not empty. Any character of 0x100
    // or above, or a NUL, keeps UTF-16. Example: "Ab" becomes FF FE 41 62 instead of 41 00 62 00.
    bool narrow = compress && !text.isEmpty();
    for (const QChar c : text)
        narrow = narrow && c.unicode() < 0x100 && c.unicode() != 0;
    if (!narrow)
        return Utf16(text);
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : text)
        bytes.append(static_cast<char>(c.unicode()));
    return bytes;
}

bool IsFixed(JetType type)
{
    return type != JetType::Text && type != JetType::Memo && type != JetType::Ole;
}

int FixedSize(JetType type)
{
    switch (type) {
    // A Boolean takes no bytes in the row: EncodeRow stores its value in the null mask. Money,
    // Double and DateTime fall to the 8-byte default.
    case JetType::Boolean: return 0;
    case JetType::Byte: return 1;
    case JetType::Integer: return 2;
    case JetType::Long:
    case JetType::Single: return 4;
    default: return 8;
    }
}

// RC4, with which Jet hides part of the header page.
void Rc4(QByteArray &bytes, qsizetype at, qsizetype length, const QByteArray &key)
{
    // Key schedule: the state is permuted by the repeated key. The loop after it XORs the
    // keystream into [at, at + length), so applying it twice gives back the input.
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xff;
        std::swap(s[i], s[j]);
    }
    for (qsizetype n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        bytes[at + n] = static_cast<char>(bytes[at + n] ^ s[(s[i] + s[j]) & 0xff]);
    }
}

QByteArray HeaderPage()
{
    QByteArray page(kPage, '\0');
    page[1] = 1;
    std::memcpy(page.data() + 4, "Standard Jet DB", 15);
    page[0x14] = 1;             // Jet 4
    Put16(page, 0x3c, 0x4e4);   // code page 1252
    Put32(page, 0x3e, 0);       // no key: pages are stored in the clear
    Put16(page, 0x6e, 0x409);   // general sort order
    // Bytes 0x18 to 0x97 are written in the clear and then XORed with the keystream. The code
    // page, key and sort order fields lie in that range, so they must be set before this call.
    Rc4(page, 0x18, 128, QByteArray("\xc7\xda\x39\x6b", 4));
    return page;
}

QByteArray NewRowPage(uint32_t owner)
{
    QByteArray page(kPage, '\0');
    page[0] = 1;
    page[1] = 1;
    Put32(page, 4, owner);
    // Free space on an empty page: everything after the 12 header bytes and the 2-byte row count.
    Put16(page, 2, kPage - kRowCountAt - 2);
    return page;
}

const uint32_t kLongValueOwner = 0x4c41564c; // "LVAL"

class Database {
public:
    explicit Database(const Jet4Options &options) : options_(options) {}

    QByteArray Build(const QList<JetTable> &tables);

private:
    // A row stored on the page, its number on that page; the row pointer of
    // the format is page << 8 | row.
    uint32_t AddRow(qsizetype page, const QByteArray &row);
    bool Fits(qsizetype page, qsizetype size) const;
    qsizetype NewPage(uint32_t owner);
    QByteArray EncodeRow(const JetTable &table, const QVariantList &values);
    QByteArray EncodeValue(const JetColumn &column, const QVariant &value);
    QByteArray EncodeLongValue(const QByteArray &data);
    QByteArray Definition(const JetTable &table, uint32_t rows, uint32_t usedMap, uint32_t freeMap) const;
    QByteArray UsageMap(const QList<qsizetype> &pages) const;
    QList<qsizetype> StoreRows(const JetTable &table, uint32_t owner);

    Jet4Options options_;
    QList<QByteArray> pages_;
};

bool Database::Fits(qsizetype page, qsizetype size) const
{
    const QByteArray &bytes = pages_[page];
    const uint16_t freeSpace = uint16_t(uint8_t(bytes[2]) | uint8_t(bytes[3]) << 8);
    // A row needs its own bytes plus a 2-byte slot in the offset table.
    return size + 2 <= freeSpace;
}

uint32_t Database::AddRow(qsizetype page, const QByteArray &row)
{
    QByteArray &bytes = pages_[page];
    const int rows = uint8_t(bytes[kRowCountAt]) | uint8_t(bytes[kRowCountAt + 1]) << 8;
    // Rows are packed downward from the end of the page, so a new row ends where the last one
    // starts. The last row's offset is found at kRowCountAt + 2 * rows.
    const int end = rows == 0 ? kPage : (uint8_t(bytes[kRowCountAt + 2 * rows]) | uint8_t(bytes[kRowCountAt + 2 * rows + 1]) << 8);
    const int start = end - int(row.size());
    // Checked before any byte is written, so a page is never left half-changed.
    if (!Fits(page, row.size()))
        throw std::logic_error("row does not fit the page");
    std::memcpy(bytes.data() + start, row.constData(), size_t(row.size()));
    Put16(bytes, kRowCountAt + 2 + 2 * rows, start);
    Put16(bytes, kRowCountAt, rows + 1);
    // Example: a 100-byte first row starts at kPage - 100, and the free space becomes kPage - 116,
    // which is the empty page's free space minus 102.
    const int freeSpace = start - (kRowCountAt + 2 + 2 * (rows + 1));
    Put16(bytes, 2, freeSpace);
    // The row number is the count before the increment, so the first row is 0. Row 2 on page 5
    // gives 0x502.
    return uint32_t(page) << 8 | uint32_t(rows);
}

qsizetype Database::NewPage(uint32_t owner)
{
    pages_.append(NewRowPage(owner));
    // Pages are joined in list order, so this index is also the page number in the file.
    return pages_.size() - 1;
}

// A long value on pages of its own: one row when it fits a page, otherwise
// a chain whose rows begin with the pointer to the next one.
QByteArray Database::EncodeLongValue(const QByteArray &data)
{
    QByteArray header;
    // A chain piece plus its 4-byte next pointer and 2-byte offset slot fills an empty page's free
    // space exactly, so no piece ever fails Fits.
    constexpr int kRoom = kPage - kRowCountAt - 4 - 4;
    if (data.size() <= options_.inlineLongValueLimit) {
        Append32(header, uint32_t(data.size()) | 0x80000000u);
        Append32(header, 0);
        Append32(header, 0);
        return header + data;
    }
    if (data.size() <= kRoom) {
        const uint32_t pointer = AddRow(NewPage(kLongValueOwner), data);
        Append32(header, uint32_t(data.size()) | 0x40000000u);
        Append32(header, pointer);
        Append32(header, 0);
        return header;
    }
    // Written back to front, so that each piece knows where the next lies.
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < data.size(); at += kRoom)
        pieces.append(data.mid(at, kRoom));
    uint32_t next = 0;
    // Each piece gets a new page. The last piece holds pointer 0, and after the loop next points
    // to the first piece. Data of 2 * kRoom + 1 bytes gives three pieces, the last one byte long.
    for (qsizetype i = pieces.size() - 1; i >= 0; --i) {
        QByteArray row;
        Append32(row, next);
        next = AddRow(NewPage(kLongValueOwner), row + pieces[i]);
    }
    Append32(header, uint32_t(data.size()));
    Append32(header, next);
    Append32(header, 0);
    return header;
}

QByteArray Database::EncodeValue(const JetColumn &column, const QVariant &value)
{
    QByteArray bytes;
    switch (column.type) {
    case JetType::Boolean: break;
    case JetType::Byte: bytes.append(char(value.toInt())); break;
    // The unsigned casts keep the two's-complement bits, so negative numbers round-trip.
    case JetType::Integer: Append16(bytes, uint16_t(value.toInt())); break;
    case JetType::Long: Append32(bytes, uint32_t(value.toInt())); break;
    // A fixed-point value scaled by 10000 and rounded: 12.34 is stored as 123400.
    case JetType::Money: PutLe(bytes, 0, uint64_t(std::llround(value.toDouble() * 10000)), 8); break;
    case JetType::Single: AppendSingle(bytes, value.toFloat()); break;
    case JetType::Double: AppendDouble(bytes, value.toDouble()); break;
    case JetType::DateTime:
        AppendDouble(bytes, value.typeId() == QMetaType::QDateTime ? JetDateValue(value.toDateTime()) : value.toDouble());
        break;
    case JetType::Text:
        // A QByteArray is stored raw, bypassing the text encoding.
        bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : JetText(value.toString(), options_.compressText);
        break;
    case JetType::Memo: bytes = EncodeLongValue(JetText(value.toString(), options_.compressText)); break;
    case JetType::Ole: bytes = EncodeLongValue(value.toByteArray()); break;
    }
    return bytes;
}

// Number of columns, fixed columns at their offsets, variable data, then
// from the back: null mask, count of variable columns, their offsets in
// reverse order and the end of the variable data.
QByteArray Database::EncodeRow(const JetTable &table, const QVariantList &values)
{
    const qsizetype count = table.columns.size();
    QByteArray fixed;
    QList<QByteArray> variable;
    QByteArray nullMask((count + 7) / 8, '\0');
    for (qsizetype i = 0; i < count; ++i) {
        const JetColumn &column = table.columns[i];
        // Values missing at the end of the list are null.
        const QVariant value = i < values.size() ? values[i] : QVariant();
        // A set mask bit means present. For a Boolean the bit is its value, so false is stored
        // like a null.
        const bool present = column.type == JetType::Boolean ? value.toBool() : !value.isNull();
        if (present)
            nullMask[i / 8] = char(nullMask[i / 8] | (1 << (i % 8)));
        const QByteArray encoded = present ? EncodeValue(column, value) : QByteArray();
        // A null fixed column still takes zeros of its full width, so the later fixed columns keep
        // the offsets Definition gives them. A null variable column has zero length.
        if (IsFixed(column.type))
            fixed += encoded.isEmpty() ? QByteArray(FixedSize(column.type), '\0') : encoded;
        else
            variable.append(encoded);
    }
    QByteArray row;
    Append16(row, uint16_t(count));
    row += fixed;
    QList<int> offsets;
    for (const QByteArray &data : variable) {
        offsets.append(int(row.size()));
        row += data;
    }
    // The trailer is written only when the table has variable columns.
    if (!variable.isEmpty()) {
        Append16(row, uint16_t(row.size()));
        for (qsizetype i = offsets.size() - 1; i >= 0; --i)
            Append16(row, uint16_t(offsets[i]));
        Append16(row, uint16_t(variable.size()));
    }
    return row + nullMask;
}

QByteArray Database::UsageMap(const QList<qsizetype> &pages) const
{
    // Byte 0 (map type) and bytes 1 to 4 (first page) stay zero, so bit n of the bitmap from byte
    // 5 stands for absolute page n.
    QByteArray map(kMapBytes, '\0');
    for (const qsizetype page : pages) {
        // 59 bitmap bytes cover pages 0 to 471; page 472 and above throw.
        if (page >= (kMapBytes - 5) * 8)
            throw std::logic_error("table pages beyond its usage map");
        map[5 + page / 8] = char(map[5 + page / 8] | (1 << (page % 8)));
    }
    return map;
}

QList<qsizetype> Database::StoreRows(const JetTable &table, uint32_t owner)
{
    QList<qsizetype> pages;
    for (const QVariantList &values : table.rows) {
        const QByteArray row = EncodeRow(table, values);
        // A new page is opened only when the row does not fit the last one, and rows are never
        // split. A table without rows gets no pages and an empty map.
        if (pages.isEmpty() || !Fits(pages.last(), row.size()))
            pages.append(NewPage(owner));
        AddRow(pages.last(), row);
    }
    return pages;
}

QByteArray Database::Definition(const JetTable &table, uint32_t rows, uint32_t usedMap, uint32_t freeMap) const
{
    QByteArray page(kColumnsAt, '\0');
    page[0] = 2;
    page[1] = 1;
    // The table definition header: row count at 16, column counts at 41, 43 and 45, the two map
    // row pointers at 55 and 59.
    Put32(page, 16, rows);
    page[40] = table.name.startsWith(QLatin1String("MSys")) ? 0x53 : 0x4e;
    int variableCount = 0;
    for (const JetColumn &column : table.columns)
        variableCount += IsFixed(column.type) ? 0 : 1;
    Put16(page, 41, table.columns.size());
    Put16(page, 43, variableCount);
    Put16(page, 45, table.columns.size());
    Put32(page, 55, usedMap);
    Put32(page, 59, freeMap);
    int fixedOffset = 0;
    int variableIndex = 0;
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        const JetColumn &column = table.columns[i];
        const qsizetype at = page.size();
        page.resize(at + kColumnEntrySize, '\0');
        page[at] = char(column.type);
        Put16(page, at + 5, i);
        Put16(page, at + 9, i);
        const bool fixed = IsFixed(column.type);
        if (column.type == JetType::Text || column.type == JetType::Memo)
            Put16(page, at + 11, 0x409);
        // Bit 0 marks a fixed column, and bit 1 is set on every column.
        page[at + 15] = char((fixed ? 0x01 : 0x00) | 0x02);
        if (fixed) {
            Put16(page, at + 21, fixedOffset);
            Put16(page, at + 23, FixedSize(column.type));
            fixedOffset += FixedSize(column.type);
        } else {
            Put16(page, at + 7, variableIndex++);
            // Text length is counted in characters and stored in UTF-16 bytes, so 255 becomes 510.
            Put16(page, at + 23, column.type == JetType::Text ? 2 * column.length : 0);
        }
    }
    // Each name is a byte length followed by its UTF-16 text; 0xffff ends the list.
    for (const JetColumn &column : table.columns) {
        const QByteArray name = Utf16(column.name);
        Append16(page, uint16_t(name.size()));
        page += name;
    }
    Append16(page, 0xffff);
    // Written after the names so it covers the whole definition except its first 8 bytes.
    Put32(page, 8, uint32_t(page.size() - 8));
    if (page.size() > kPage)
        throw std::logic_error("table definition beyond one page");
    // The size check comes first, since a definition longer than kPage would make this free space
    // negative.
    Put16(page, 2, kPage - page.size() - 8);
    page.resize(kPage, '\0');
    return page;
}

JetTable Catalog(const QList<JetTable> &tables)
{
    JetTable catalog{QStringLiteral("MSysObjects"),
                     {{QStringLiteral("Id"), JetType::Long},
                      {QStringLiteral("ParentId"), JetType::Long},
                      {QStringLiteral("Name"), JetType::Text, 255},
                      {QStringLiteral("Type"), JetType::Integer},
                      {QStringLiteral("Flags"), JetType::Long},
                      {QStringLiteral("LvProp"), JetType::Ole}},
                     {}};
    // The catalog's own entry points at page 2. Only five values are given, so LvProp is null.
    catalog.rows.append({int(kCatalogPage), 0, catalog.name, 1, int(0x80000002u)});
    // Each user table's Id is its definition page number, matching the owner that Build assigns.
    for (qsizetype i = 0; i < tables.size(); ++i)
        catalog.rows.append({int(kCatalogPage + 1 + i), 0, tables[i].name, 1, 0});
    return catalog;
}

QByteArray Database::Build(const QList<JetTable> &tables)
{
    QList<JetTable> all{Catalog(tables)};
    all += tables;
    pages_ = {HeaderPage(), NewRowPage(0)};
    // Empty placeholders keep the definition page numbers fixed while data and long-value pages
    // are appended after them.
    for (qsizetype i = 0; i < all.size(); ++i)
        pages_.append(QByteArray());
    for (qsizetype i = 0; i < all.size(); ++i) {
        const uint32_t owner = kCatalogPage + uint32_t(i);
        const QList<qsizetype> dataPages = StoreRows(all[i], owner);
        const QByteArray map = UsageMap(dataPages);
        const uint32_t usedMap = AddRow(kMapPage, map);
        // The same map is stored twice, as both the used-page and the free-page map.
        const uint32_t freeMap = AddRow(kMapPage, map);
        // Written last, because it needs the row count and both map pointers.
        pages_[owner] = Definition(all[i], uint32_t(all[i].rows.size()), usedMap, freeMap);
    }
    QByteArray file;
    for (const QByteArray &page : pages_)
        file += page;
    return file;
}

} // namespace

double JetDateValue(const QDateTime &value)
{
    // Days since 1899-12-30 plus the fraction of the day: 1900-01-01 12:00 gives 2.5. For
    // 1899-12-29 06:00 it gives -1 + 0.25 = -0.75.
    return double(QDate(1899, 12, 30).daysTo(value.date())) + value.time().msecsSinceStartOfDay() / 86400000.0;
}

QByteArray BuildJet4Database(const QList<JetTable> &tables, const Jet4Options &options)
{
    return Database(options).Build(tables);
}

void WriteJet4Database(const QString &path, const QList<JetTable> &tables, const Jet4Options &options)
{
    const QByteArray bytes = BuildJet4Database(tables, options);
    QFile file(path);
    // Throws std::runtime_error when the file cannot be opened or not every byte is written;
    // Truncate replaces any longer old file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace testsupport
