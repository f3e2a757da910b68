#pragma once

#include "tiledb/data_set.h"

#include <QHash>
#include <QList>
#include <QVariantList>

// A data set that holds its rows in memory and keeps the edit buffer itself;
// a subclass reads the rows and writes each posted change to its storage.
// A write that raises leaves the rows as they were.
class TRowDataSet : public TDataSet {
public:
    bool Active() const override { return active_; }
    void Open() override;
    // Active at once, but the rows are read at their first use, so a data
    // set that nobody looks at costs neither time nor memory.
    void OpenDeferred();
    void Close() override;

    QStringList FieldNames() const override;
    bool IsBlobField(const QString &name) const override;

    int RecordCount() const override;
    int RecNo() const override;
    void First() override;
    void Next() override;
    bool Eof() const override;

    QVariant FieldValue(const QString &name) const override;
    bool Locate(const QStringList &keyFields, const QVariantList &values, bool caseInsensitive) override;

    State GetState() const override { return state_; }
    void Edit() override;
    void Append() override;
    void SetFieldValue(const QString &name, const QVariant &value) override;
    void Post() override;
    void Cancel() override;
    void Delete() override;

protected:
    struct TColumn {
        QString name;
        bool blob = false;
    };
    struct TChange {
        QVariantList oldRow;  // the row as read (empty for an insert)
        QVariantList newRow;
        QList<bool> assigned; // per column: set by SetFieldValue
    };

    // Fills the columns and the rows (one value per column); raises on
    // failure.
    virtual void LoadRows(QList<TColumn> &columns, QList<QVariantList> &rows) = 0;
    virtual void WriteUpdate(const TChange &change) = 0;
    virtual void WriteInsert(const TChange &change) = 0;
    virtual void WriteDelete(const QVariantList &oldRow) = 0;

    const QList<TColumn> &Columns() const { return columns_; }
    // Every row as it stands, in order.
    const QList<QVariantList> &Rows() const { return rows_; }
    // The current row as read (also while it is being edited); raises on an
    // empty data set.
    const QVariantList &StoredRow() const;
    // -1 when there is no such column.
    int ColumnIndex(const QString &name) const;
    // Raises EDatabaseError for a missing column.
    int RequireColumn(const QString &name) const;

private:
    // Where each key first occurs, for exact lookups, so that matching the
    // rows of two large tables stays linear. Built at the first exact Locate
    // on a set of key columns; appends extend it, other changes drop it.
    struct TKeyIndex {
        bool valid = false;
        QList<int> columns;
        QHash<QString, int> firstRow;
    };
    static QString IndexKey(const QList<int> &columns, const QVariantList &row);
    static QString IndexKeyOfValues(const QVariantList &values);
    int IndexedRow(const QList<int> &columns, const QVariantList &values);
    void IndexAppended(int row);

    void RequireActive(const char *operation) const;
    // Reads the rows of a deferred opening.
    void LoadDeferred() const;
    void RequireBrowse(const char *operation) const;
    int CurrentIndex() const;

    bool active_ = false;
    mutable bool deferred_ = false;
    State state_ = State::Inactive;
    QList<TColumn> columns_;
    QList<QVariantList> rows_;
    int position_ = 0;
    TChange edit_;
    TKeyIndex index_;
};
