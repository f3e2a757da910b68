#pragma once

#include "tiledb/mdb_reader.h"
#include "tiledb/row_data_set.h"

// A table of an Access file as a data set, read whole through the file's
// reader when opened. Access files are read only here: every change raises
// EDatabaseError.
//
// Columns that the code expects but an older file lacks can be named; they
// read as null after the table's own columns, which stands for the column an
// upgrade would have added empty. Rows come in storage order, or ordered by
// one column (nulls first, ties in storage order).
class TMdbTable : public TRowDataSet {
public:
    TMdbTable(MdbReader &reader, QString table, QStringList expectedColumns = {});

    void SetTable(const QString &table, const QString &orderBy);
    const QString &TableName() const { return table_; }
    // The expected columns that the file lacks; empty before opening.
    const QStringList &MissingColumns() const { return missing_; }

protected:
    void LoadRows(QList<TColumn> &columns, QList<QVariantList> &rows) override;
    void WriteUpdate(const TChange &change) override;
    void WriteInsert(const TChange &change) override;
    void WriteDelete(const QVariantList &oldRow) override;

private:
    MdbReader &reader_;
    QString table_;
    QString orderBy_;
    QStringList expected_;
    QStringList missing_;
};

// The one message of every refused change.
QString AccessReadOnlyMessage();
