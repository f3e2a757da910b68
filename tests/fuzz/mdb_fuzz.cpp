// Feeds arbitrary bytes to the Access reader as a file on disk: whatever the
// library makes of it, the reader must answer within its limits and hand out
// only values of the kinds it promises.
#include "tests/fuzz/fuzz_support.h"
#include "tiledb/mdb_reader.h"

#include <QDateTime>

namespace {

bool PromisedKind(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDateTime:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr qint64 kMaxRows = 5000;
    constexpr qint64 kMaxLongValue = 1 << 20;
    MdbReader reader({.maxRows = kMaxRows, .maxLongValueBytes = kMaxLongValue});
    if (!reader.Open(fuzz::InputFile(QStringLiteral("input.mdb"), data, size)))
        return 0;
    for (const QString &table : reader.TableNames(true)) {
        const auto columns = reader.Columns(table);
        const auto rows = reader.ReadRows(table, {QStringLiteral("ID"), QStringLiteral("not a column")});
        if (!rows)
            continue;
        fuzz::Check(rows->size() <= kMaxRows);
        for (const QVariantList &row : *rows) {
            fuzz::Check(row.size() == 2 && row[1].isNull() && PromisedKind(row[0]));
            fuzz::Check(row[0].toByteArray().size() <= kMaxLongValue * 2);
        }
        fuzz::Check(columns.has_value());
    }
    return 0;
}
