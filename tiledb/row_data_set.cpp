/*
 * Keeps a whole table's rows in memory behind a cursor and an edit buffer, and leaves reading and
 * writing storage to the subclass's LoadRows, WriteUpdate, WriteInsert and WriteDelete. Open reads
 * the rows at once; OpenDeferred waits, and methods such as RecordCount, FieldValue and FieldNames
 * call LoadDeferred first, directly or through RequireActive. Edit or Append fill edit_,
 * SetFieldValue changes it, and Post writes it to storage before it touches rows_, so a write that
 * raises leaves the rows and the pending edit as they were. A key index serves exact Locate calls,
 * and each change to rows_ either extends it or drops it.
 */
#include "tiledb/row_data_set.h"

void TRowDataSet::Open()
{
    if (active_)
        return;
    QList<TColumn> columns;
    QList<QVariantList> rows;
    // Rows load into locals and are moved in only after LoadRows returns, so a load that raises
    // leaves the set closed with its columns and rows untouched.
    LoadRows(columns, rows);
    columns_ = std::move(columns);
    rows_ = std::move(rows);
    index_ = {};
    position_ = 0;
    active_ = true;
    state_ = State::Browse;
}

void TRowDataSet::OpenDeferred()
{
    if (active_)
        return;
    columns_.clear();
    rows_.clear();
    index_ = {};
    position_ = 0;
    active_ = true;
    deferred_ = true;
    state_ = State::Browse;
}

void TRowDataSet::LoadDeferred() const
{
    if (!deferred_)
        return;
    // The rows are the data set's content as a caller sees it, whenever
    // they are read.
    auto *self = const_cast<TRowDataSet *>(this);
    QList<TColumn> columns;
    QList<QVariantList> rows;
    self->LoadRows(columns, rows);
    self->columns_ = std::move(columns);
    self->rows_ = std::move(rows);
    // Cleared only after a load that returns; when LoadRows raises, deferred_ stays set and the
    // next read tries again.
    deferred_ = false;
}

void TRowDataSet::Close()
{
    active_ = false;
    deferred_ = false;
    state_ = State::Inactive;
    rows_.clear();
    index_ = {};
    edit_ = {};
    position_ = 0;
}

QStringList TRowDataSet::FieldNames() const
{
    LoadDeferred();
    QStringList names;
    for (const auto &column : columns_)
        names << column.name;
    return names;
}

bool TRowDataSet::IsBlobField(const QString &name) const
{
    LoadDeferred();
    return columns_[RequireColumn(name)].blob;
}

int TRowDataSet::RecordCount() const
{
    RequireActive("RecordCount");
    return int(rows_.size());
}

int TRowDataSet::RecNo() const
{
    RequireActive("RecNo");
    return rows_.isEmpty() ? 0 : CurrentIndex() + 1;
}

void TRowDataSet::First()
{
    RequireBrowse("First");
    position_ = 0;
}

void TRowDataSet::Next()
{
    RequireBrowse("Next");
    // Stops at one past the last row, the Eof position, so further Next calls keep Eof true.
    if (position_ < rows_.size())
        ++position_;
}

bool TRowDataSet::Eof() const
{
    RequireActive("Eof");
    return position_ >= rows_.size();
}

// Past the last row the cursor still stands on it, as the data sets did.
int TRowDataSet::CurrentIndex() const
{
    // With three rows and position_ 3 after the last Next, this gives index 2; on an empty set it
    // gives -1, so callers check for no rows first.
    return std::min(position_, int(rows_.size()) - 1);
}

QVariant TRowDataSet::FieldValue(const QString &name) const
{
    RequireActive("FieldValue");
    const int column = RequireColumn(name);
    // During an edit the buffer answers, so a field set by SetFieldValue reads back before Post.
    if (state_ == State::Edit || state_ == State::Insert)
        return edit_.newRow[column];
    if (rows_.isEmpty())
        return {};
    return rows_[CurrentIndex()][column];
}

const QVariantList &TRowDataSet::StoredRow() const
{
    RequireActive("StoredRow");
    if (rows_.isEmpty())
        throw EDatabaseError(QStringLiteral("The dataset is empty"));
    return rows_[CurrentIndex()];
}

bool TRowDataSet::Locate(const QStringList &keyFields, const QVariantList &values, bool caseInsensitive)
{
    RequireBrowse("Locate");
    if (keyFields.size() != values.size())
        throw EDatabaseError(QStringLiteral("Locate: %1 key fields but %2 values").arg(keyFields.size()).arg(values.size()));
    QList<int> columns;
    for (const auto &field : keyFields)
        columns << RequireColumn(field);
    // Only exact matches use the key index; a case-insensitive match scans the rows and stops at
    // the first match, and when nothing matches the cursor stays where it was.
    if (!caseInsensitive) {
        const int row = IndexedRow(columns, values);
        if (row >= 0)
            position_ = row;
        return row >= 0;
    }
    for (int row = 0; row < rows_.size(); ++row) {
        bool same = true;
        for (int k = 0; k < columns.size() && same; ++k)
            same = SameFieldValue(rows_[row][columns[k]], values[k], caseInsensitive);
        if (same) {
            position_ = row;
            return true;
        }
    }
    return false;
}


QString TRowDataSet::IndexKey(const QList<int> &columns, const QVariantList &row)
{
    QString key;
    for (int column : columns)
        AppendLocateKey(key, row[column]);
    return key;
}

QString TRowDataSet::IndexKeyOfValues(const QVariantList &values)
{
    QString key;
    for (const auto &value : values)
        AppendLocateKey(key, value);
    return key;
}

int TRowDataSet::IndexedRow(const QList<int> &columns, const QVariantList &values)
{
    // The index holds one column list at a time, in the order given; a Locate on other columns, or
    // on the same columns in another order, rebuilds it from every row.
    if (!index_.valid || index_.columns != columns) {
        index_ = {true, columns, {}};
        index_.firstRow.reserve(rows_.size());
        for (int row = 0; row < rows_.size(); ++row)
            IndexAppended(row);
    }
    return index_.firstRow.value(IndexKeyOfValues(values), -1);
}

void TRowDataSet::IndexAppended(int row)
{
    if (!index_.valid)
        return;
    const QString key = IndexKey(index_.columns, rows_[row]);
    // Only a key's first row is kept, so an exact Locate finds the earliest match, as the scan
    // would.
    if (!index_.firstRow.contains(key))
        index_.firstRow.insert(key, row);
}

void TRowDataSet::Edit()
{
    RequireBrowse("Edit");
    if (rows_.isEmpty())
        throw EDatabaseError(QStringLiteral("Cannot edit an empty data set"));
    // oldRow keeps the row as read; Post compares it with newRow to decide whether the key index
    // still holds.
    edit_.oldRow = rows_[CurrentIndex()];
    edit_.newRow = edit_.oldRow;
    edit_.assigned = QList<bool>(columns_.size(), false);
    state_ = State::Edit;
}

void TRowDataSet::Append()
{
    RequireBrowse("Append");
    edit_.oldRow.clear();
    edit_.newRow = QVariantList(columns_.size());
    edit_.assigned = QList<bool>(columns_.size(), false);
    state_ = State::Insert;
}

void TRowDataSet::SetFieldValue(const QString &name, const QVariant &value)
{
    if (state_ != State::Edit && state_ != State::Insert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    const int column = RequireColumn(name);
    edit_.newRow[column] = value;
    edit_.assigned[column] = true;
}

void TRowDataSet::Post()
{
    if (state_ == State::Edit) {
        // Storage is written first; when it raises, rows_, edit_ and the Edit state stay, so the
        // caller can retry or Cancel.
        WriteUpdate(edit_);
        // A changed key would leave the index pointing at this row under its old key, so the index
        // is dropped; an unchanged key keeps it.
        if (index_.valid && IndexKey(index_.columns, edit_.oldRow) != IndexKey(index_.columns, edit_.newRow))
            index_ = {};
        rows_[CurrentIndex()] = edit_.newRow;
    } else if (state_ == State::Insert) {
        WriteInsert(edit_);
        rows_.append(edit_.newRow);
        // The cursor moves to the new row, and the index gains its key unless an earlier row holds
        // it.
        position_ = int(rows_.size()) - 1;
        IndexAppended(position_);
    } else {
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    }
    edit_ = {};
    state_ = State::Browse;
}

void TRowDataSet::Cancel()
{
    if (state_ == State::Edit || state_ == State::Insert) {
        edit_ = {};
        state_ = State::Browse;
    }
}

void TRowDataSet::Delete()
{
    RequireBrowse("Delete");
    if (rows_.isEmpty())
        throw EDatabaseError(QStringLiteral("Cannot delete from an empty data set"));
    const int index = CurrentIndex();
    WriteDelete(rows_[index]);
    rows_.removeAt(index);
    // Every later row's number drops by one, so the index is dropped.
    index_ = {};
    // The cursor keeps its number, now the row that followed; after deleting the last row it is
    // one past the end, so Eof is true and CurrentIndex clamps to the new last row.
    position_ = index;
}

int TRowDataSet::ColumnIndex(const QString &name) const
{
    LoadDeferred();
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TRowDataSet::RequireColumn(const QString &name) const
{
    const int column = ColumnIndex(name);
    if (column < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return column;
}

void TRowDataSet::RequireActive(const char *operation) const
{
    if (!active_)
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(QLatin1String(operation)));
    // Every check of an open set loads a deferred set's rows, so RecordCount, Eof and the cursor
    // methods see them.
    LoadDeferred();
}

void TRowDataSet::RequireBrowse(const char *operation) const
{
    RequireActive(operation);
    if (state_ != State::Browse)
        throw EDatabaseError(QStringLiteral("%1: the dataset has a pending edit").arg(QLatin1String(operation)));
}
