// An Access table as a data set, and the Access engine on it (read only: the schema upgrade shows
// the columns it would add as empty and traces the steps it did not run; INFO writes and commands
// are refused; queries only of the form "SELECT * FROM table [ORDER BY column]").
#include "tiledb/mdb_table.h"

#include <algorithm>

namespace {

// The format's column type of OLE objects (pictures).
constexpr int kOleColumn = 0x0b;

[[noreturn]] void RefuseChange()
{
    throw EDatabaseError(AccessReadOnlyMessage());
}

} // namespace

QString AccessReadOnlyMessage()
{
    return QStringLiteral("Access databases are read only");
}

TMdbTable::TMdbTable(MdbReader &reader, QString table, QStringList expectedColumns)
    : reader_(reader), table_(std::move(table)), expected_(std::move(expectedColumns))
{
}

void TMdbTable::SetTable(const QString &table, const QString &orderBy)
{
    Close();
    table_ = table;
    orderBy_ = orderBy;
}

void TMdbTable::LoadRows(QList<TColumn> &columns, QList<QVariantList> &rows)
{
    const auto stored = reader_.Columns(table_);
    if (!stored)
        throw EDatabaseError(QStringLiteral("Table '%1' cannot be read: %2").arg(table_, reader_.ErrorText()));
    QStringList names;
    for (const MdbReader::Column &column : *stored) {
        columns.append({column.name, column.type == kOleColumn});
        names << column.name;
    }
    missing_.clear();
    for (const QString &name : expected_) {
        if (!names.contains(name, Qt::CaseInsensitive)) {
            columns.append({name, false});
            names << name;
            missing_ << name;
        }
    }
    auto read = reader_.ReadRows(table_, names);
    if (!read)
        throw EDatabaseError(QStringLiteral("Table '%1' cannot be read: %2").arg(table_, reader_.ErrorText()));
    rows = *std::move(read);
    if (orderBy_.isEmpty())
        return;
    qsizetype key = names.size() - 1;
    while (key >= 0 && names[key].compare(orderBy_, Qt::CaseInsensitive) != 0)
        --key;
    if (key < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(orderBy_));
    std::stable_sort(rows.begin(), rows.end(), [key](const QVariantList &a, const QVariantList &b) {
        if (a[key].isNull() || b[key].isNull())
            return a[key].isNull() && !b[key].isNull();
        return QVariant::compare(a[key], b[key]) == QPartialOrdering::Less;
    });
}

void TMdbTable::WriteUpdate(const TChange &)
{
    RefuseChange();
}

void TMdbTable::WriteInsert(const TChange &)
{
    RefuseChange();
}

void TMdbTable::WriteDelete(const QVariantList &)
{
    RefuseChange();
}
