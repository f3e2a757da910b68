// Access files, read through mdbtools' library (Debian mdbtools-dev); read only, since no library
// on Linux writes them soundly. mdb_library: that library's functions, bound from libmdb.so.3
// when the first file is opened; without it a file does not open and the reader's error names the
// library and the loader's reason.
#include "tiledb/mdb_reader.h"

#include "tiledb/mdb_library.h"

#include "platform/ansi_codepage.h"
#include "platform/debug_trace.h"
#include "platform/little_endian.h"
#include "platform/tdatetime.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Row offsets on a page carry flags in their top bits.
constexpr int kRowOffsetMask = 0x1fff;
constexpr uint32_t kLongValueInline = 0x80000000u;
constexpr uint32_t kLongValueOnePage = 0x40000000u;
constexpr uint32_t kLongValueLengthMask = 0x3fffffffu;

// Bound when the first file is opened; every call below is on an open file.
const MdbFunctions &Mdb()
{
    return *ProcessMdbLibrary().Functions();
}

struct TableDeleter {
    void operator()(MdbTableDef *table) const { Mdb().mdb_free_tabledef(table); }
};
using TablePtr = std::unique_ptr<MdbTableDef, TableDeleter>;

// mdbtools 1.0.0, the version of Debian 12, walks the rows of a table whose
// usage map is empty through a null pointer (later versions refuse such a
// table), so every table is checked before its rows are fetched.
TablePtr ReadTable(MdbCatalogEntry *entry)
{
    TablePtr table(Mdb().mdb_read_table(entry));
    if (!table || !table->usage_map || table->map_sz < 1)
        return nullptr;
    return table;
}

TablePtr ReadDefinition(MdbCatalogEntry *entry)
{
    TablePtr table = ReadTable(entry);
    if (!table || !Mdb().mdb_read_columns(table.get()))
        return nullptr;
    return table;
}

// The catalog is itself a table, read by the library from page 2.
bool CatalogReadable(MdbHandle *mdb)
{
    MdbCatalogEntry catalog{};
    catalog.mdb = mdb;
    catalog.object_type = MDB_TABLE;
    catalog.table_pg = 2;
    std::strcpy(catalog.object_name, "MSysObjects");
    return ReadTable(&catalog) != nullptr;
}

QByteArrayView Bytes(const void *data, qsizetype size)
{
    return QByteArrayView(static_cast<const char *>(data), size);
}

// Jet 4 text is UTF-16, or, behind the marker FF FE, bytes whose high half
// is zero; a zero byte switches between the two forms.
QString Jet4Text(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    QString text;
    if (size < 2 || p[0] != 0xff || p[1] != 0xfe) {
        text.reserve(size / 2);
        for (qsizetype i = 0; i + 1 < size; i += 2)
            text.append(QChar(char16_t(p[i] | p[i + 1] << 8)));
        return text;
    }
    bool narrow = true;
    for (qsizetype i = 2; i < size;) {
        if (p[i] == 0) {
            narrow = !narrow;
            ++i;
        } else if (narrow) {
            text.append(QChar(char16_t(p[i++])));
        } else if (i + 1 < size) {
            text.append(QChar(char16_t(p[i] | p[i + 1] << 8)));
            i += 2;
        } else {
            break;
        }
    }
    return text;
}

QString Text(MdbHandle *mdb, QByteArrayView bytes)
{
    return mdb->f->jet_version == MDB_VER_JET3 ? platform::FromAnsi(bytes.toByteArray()) : Jet4Text(bytes);
}

// The bytes of the row stored at a row pointer (page << 8 | row); the
// library reads that page into its second buffer.
std::optional<QByteArray> PointedRow(MdbHandle *mdb, uint32_t pointer)
{
    void *page = nullptr;
    int start = 0;
    size_t length = 0;
    if (Mdb().mdb_find_pg_row(mdb, int(pointer), &page, &start, &length) != 0 || start < 0
        || size_t(start) + length > size_t(mdb->fmt->pg_size))
        return std::nullopt;
    return Bytes(static_cast<const char *>(page) + start, qsizetype(length)).toByteArray();
}

// Memo and OLE values: a 12-byte header in the row (length with flags, row
// pointer), the data behind it, on one long-value row, or on a chain of rows
// each beginning with the pointer to the next.
std::optional<QByteArray> LongValue(MdbHandle *mdb, QByteArrayView field, qint64 limit)
{
    if (field.size() < MDB_MEMO_OVERHEAD)
        return QByteArray();
    const uint32_t header = platform::ReadLe32(field, 0);
    const uint32_t length = header & kLongValueLengthMask;
    if (header & kLongValueInline)
        return field.sliced(MDB_MEMO_OVERHEAD).toByteArray();
    if (header & kLongValueOnePage)
        return PointedRow(mdb, platform::ReadLe32(field, 4));
    if (header & 0xff000000u || qint64(length) > limit)
        return std::nullopt;
    QByteArray data;
    QSet<uint32_t> seen;
    for (uint32_t pointer = platform::ReadLe32(field, 4); pointer != 0 && data.size() < qsizetype(length);) {
        if (seen.contains(pointer))
            return std::nullopt;
        seen.insert(pointer);
        const std::optional<QByteArray> row = PointedRow(mdb, pointer);
        if (!row || row->size() < 4)
            return std::nullopt;
        data += row->mid(4);
        pointer = platform::ReadLe32(*row, 0);
    }
    return data.left(length);
}

QVariant Value(MdbHandle *mdb, const MdbColumn &column, const MdbField &field, qint64 longValueLimit)
{
    if (column.col_type == MDB_BOOL)
        return QVariant(!field.is_null);
    // The library takes a field's place from the row without checking it
    // against its page.
    if (field.is_null || field.start < 0 || field.siz < 0
        || qint64(field.start) + field.siz > qint64(std::min<size_t>(mdb->fmt->pg_size, sizeof mdb->pg_buf)))
        return {};
    const QByteArrayView bytes = Bytes(mdb->pg_buf + field.start, field.siz);
    switch (column.col_type) {
    case MDB_BYTE: return bytes.size() >= 1 ? QVariant(int(uint8_t(bytes[0]))) : QVariant();
    case MDB_INT: return bytes.size() >= 2 ? QVariant(int(int16_t(platform::ReadLe16(bytes, 0)))) : QVariant();
    case MDB_LONGINT: return bytes.size() >= 4 ? QVariant(int(int32_t(platform::ReadLe32(bytes, 0)))) : QVariant();
    case MDB_MONEY:
        return bytes.size() >= 8 ? QVariant(double(int64_t(platform::ReadLe64(bytes, 0))) / 10000.0) : QVariant();
    case MDB_FLOAT: {
        if (bytes.size() < 4)
            return {};
        const uint32_t raw = platform::ReadLe32(bytes, 0);
        float value;
        std::memcpy(&value, &raw, sizeof value);
        return QVariant(double(value));
    }
    case MDB_DOUBLE:
    case MDB_DATETIME: {
        if (bytes.size() < 8)
            return {};
        const uint64_t raw = platform::ReadLe64(bytes, 0);
        double value;
        std::memcpy(&value, &raw, sizeof value);
        if (column.col_type == MDB_DOUBLE)
            return QVariant(value);
        const QDateTime date = platform::WallClockFromTDateTime(value);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    case MDB_TEXT: return Text(mdb, bytes);
    case MDB_BINARY: return bytes.toByteArray();
    case MDB_MEMO:
    case MDB_OLE: {
        const std::optional<QByteArray> data = LongValue(mdb, bytes, longValueLimit);
        if (!data) {
            DebugTrace(QUILLON_TRACE_UNIT, __LINE__, QStringLiteral("unreadable long value in column %1").arg(QString::fromUtf8(column.name)));
            return {};
        }
        return column.col_type == MDB_MEMO ? QVariant(Text(mdb, *data)) : QVariant(*data);
    }
    default: return {};
    }
}

} // namespace

struct MdbReader::State {
    MdbHandle *mdb = nullptr;
    QString path;
    // Each table's definition is read once, null when it did not read: what
    // the library makes of a damaged file depends on the pages it read
    // before, so a second reading could tell another story (rows without
    // columns).
    std::map<MdbCatalogEntry *, TablePtr> definitions;

    ~State()
    {
        definitions.clear();
        if (mdb)
            Mdb().mdb_close(mdb);
    }

    MdbTableDef *Definition(const QString &name)
    {
        MdbCatalogEntry *entry = Find(name);
        if (!entry)
            return nullptr;
        auto [at, fresh] = definitions.try_emplace(entry);
        if (fresh)
            at->second = ReadDefinition(entry);
        return at->second.get();
    }

    QList<MdbCatalogEntry *> Tables(bool systemTables) const
    {
        QList<MdbCatalogEntry *> tables;
        for (guint i = 0; mdb->catalog && i < mdb->catalog->len; ++i) {
            auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
            if (Mdb().mdb_is_user_table(entry) || (systemTables && Mdb().mdb_is_system_table(entry)))
                tables.append(entry);
        }
        return tables;
    }

    MdbCatalogEntry *Find(const QString &name) const
    {
        for (MdbCatalogEntry *entry : Tables(true)) {
            if (QString::fromUtf8(entry->object_name).compare(name, Qt::CaseInsensitive) == 0)
                return entry;
        }
        return nullptr;
    }
};

MdbReader::MdbReader() : MdbReader(Limits{}) {}
MdbReader::MdbReader(const Limits &limits) : limits_(limits) {}
MdbReader::~MdbReader() = default;

bool MdbReader::Open(const QString &path)
{
    Close();
    MdbLibrary &library = ProcessMdbLibrary();
    if (!library.Functions()) {
        error_ = QStringLiteral("Cannot open the Access file %1: %2").arg(path, library.Error());
        return false;
    }
    auto state = std::make_unique<State>();
    state->path = path;
    state->mdb = Mdb().mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!state->mdb) {
        error_ = QStringLiteral("Cannot open the Access file %1").arg(path);
        return false;
    }
    if (!CatalogReadable(state->mdb) || !Mdb().mdb_read_catalog(state->mdb, MDB_TABLE)) {
        error_ = QStringLiteral("The Access file %1 has no readable catalog").arg(path);
        return false;
    }
    state_ = std::move(state);
    error_.clear();
    return true;
}

void MdbReader::Close()
{
    state_.reset();
}

bool MdbReader::IsOpen() const
{
    return state_ != nullptr;
}

QStringList MdbReader::TableNames(bool systemTables) const
{
    QStringList names;
    if (state_) {
        for (const MdbCatalogEntry *entry : state_->Tables(systemTables))
            names.append(QString::fromUtf8(entry->object_name));
    }
    return names;
}

bool MdbReader::HasTable(const QString &table) const
{
    return state_ && state_->Find(table);
}

namespace {

QList<MdbReader::Column> ColumnsOf(const MdbTableDef &table)
{
    QList<MdbReader::Column> columns;
    for (guint i = 0; i < table.columns->len; ++i) {
        const auto *column = static_cast<const MdbColumn *>(g_ptr_array_index(table.columns, i));
        columns.append({QString::fromUtf8(column->name), column->col_type, column->col_size});
    }
    return columns;
}

} // namespace

std::optional<QList<MdbReader::Column>> MdbReader::Columns(const QString &table)
{
    MdbTableDef *definition = state_ ? state_->Definition(table) : nullptr;
    if (!definition) {
        error_ = QStringLiteral("No readable table %1").arg(table);
        return std::nullopt;
    }
    return ColumnsOf(*definition);
}

std::optional<QList<QVariantList>> MdbReader::ReadRows(const QString &table)
{
    const std::optional<QList<Column>> columns = Columns(table);
    if (!columns)
        return std::nullopt;
    QStringList names;
    for (const Column &column : *columns)
        names.append(column.name);
    return ReadRows(table, names);
}

std::optional<QList<QVariantList>> MdbReader::ReadRows(const QString &table, const QStringList &columns)
{
    MdbTableDef *definition = state_ ? state_->Definition(table) : nullptr;
    if (!definition) {
        error_ = QStringLiteral("No readable table %1").arg(table);
        return std::nullopt;
    }
    MdbHandle *mdb = state_->mdb;
    // Where each asked column lies among the table's columns, -1 when absent.
    const QList<Column> present = ColumnsOf(*definition);
    QList<int> positions;
    for (const QString &name : columns) {
        int at = -1;
        for (qsizetype i = 0; i < present.size() && at < 0; ++i)
            at = present[i].name.compare(name, Qt::CaseInsensitive) == 0 ? int(i) : -1;
        positions.append(at);
    }
    QList<QVariantList> rows;
    std::vector<MdbField> fields(definition->num_cols);
    Mdb().mdb_rewind_table(definition);
    while (Mdb().mdb_fetch_row(definition)) {
        if (rows.size() >= limits_.maxRows) {
            error_ = QStringLiteral("The table %1 has more than %2 rows").arg(table).arg(limits_.maxRows);
            return std::nullopt;
        }
        // The row just fetched, taken apart again for its raw fields.
        int start = 0;
        size_t size = 0;
        if (Mdb().mdb_find_row(mdb, int(definition->cur_row) - 1, &start, &size) != 0
            || Mdb().mdb_crack_row(definition, start & kRowOffsetMask, size, fields.data()) < 0)
            continue;
        QVariantList values;
        for (const int at : positions) {
            if (at < 0) {
                values.append(QVariant());
                continue;
            }
            const auto *column = static_cast<const MdbColumn *>(g_ptr_array_index(definition->columns, guint(at)));
            values.append(Value(mdb, *column, fields[size_t(at)], limits_.maxLongValueBytes));
        }
        rows.append(values);
    }
    return rows;
}
