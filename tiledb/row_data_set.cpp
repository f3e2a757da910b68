#include "tiledb/row_data_set.h"

void TRowDataSet::Open()
{
    if (active_)
        return;
    QList<TColumn> columns;
    QList<QVariantList> rows;
    LoadRows(columns, rows);
    columns_ = std::move(columns);
    rows_ = std::move(rows);
    position_ = 0;
    active_ = true;
    state_ = State::Browse;
}

void TRowDataSet::Close()
{
    active_ = false;
    state_ = State::Inactive;
    rows_.clear();
    edit_ = {};
    position_ = 0;
}

QStringList TRowDataSet::FieldNames() const
{
    QStringList names;
    for (const auto &column : columns_)
        names << column.name;
    return names;
}

bool TRowDataSet::IsBlobField(const QString &name) const
{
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
    return std::min(position_, int(rows_.size()) - 1);
}

QVariant TRowDataSet::FieldValue(const QString &name) const
{
    RequireActive("FieldValue");
    const int column = RequireColumn(name);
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

void TRowDataSet::Edit()
{
    RequireBrowse("Edit");
    if (rows_.isEmpty())
        throw EDatabaseError(QStringLiteral("Cannot edit an empty data set"));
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
        WriteUpdate(edit_);
        rows_[CurrentIndex()] = edit_.newRow;
    } else if (state_ == State::Insert) {
        WriteInsert(edit_);
        rows_.append(edit_.newRow);
        position_ = int(rows_.size()) - 1;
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
    position_ = index;
}

int TRowDataSet::ColumnIndex(const QString &name) const
{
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
}

void TRowDataSet::RequireBrowse(const char *operation) const
{
    RequireActive(operation);
    if (state_ != State::Browse)
        throw EDatabaseError(QStringLiteral("%1: the dataset has a pending edit").arg(QLatin1String(operation)));
}
