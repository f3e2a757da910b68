#pragma once

#include "tiledb/row_data_set.h"

#include <QMap>
#include <QString>
#include <QStringList>

class QSqlQuery;
class QSqlRecord;
class TFirebirdConnection;

// A data set over a SELECT on a Firebird connection: the rows are read at
// Open, and each posted change is written at once, in the connection's
// transaction, as one statement on the data set's table whose values are all
// bound parameters. Without a table the data set is read-only. Column names
// go into the statements quoted, as the driver reported them.
//
// Timestamps are wall-clock values (see WallClockFromText).
//
// A table with key fields keeps only whether each blob is there; its content
// is read when asked for, so a table of pictures does not fill the memory.
class TSqlDataSet : public TRowDataSet {
public:
    struct TWriteRules {
        QString table;               // where changes go; the name comes from our own schema
        QStringList keyFields;       // the row an update changes
        QStringList deleteKeyFields; // the rows a delete removes; empty: keyFields
    };

    TSqlDataSet(TFirebirdConnection &connection, QString selectSql, TWriteRules rules = {});

    // A parameter ":name" of the SELECT; takes effect at the next Open.
    void SetParam(const QString &name, const QVariant &value);
    void SetSql(const QString &selectSql);

    QVariant FieldValue(const QString &name) const override;

protected:
    void LoadRows(QList<TColumn> &columns, QList<QVariantList> &rows) override;
    void WriteUpdate(const TChange &change) override;
    void WriteInsert(const TChange &change) override;
    void WriteDelete(const QVariantList &oldRow) override;

private:
    bool LazyBlobs() const { return !rules_.table.isEmpty() && !rules_.keyFields.isEmpty(); }
    // The select that reads what the driver cannot hand over as it is.
    QString ReadableSelect(const QSqlRecord &record, const QList<bool> &onDemand) const;
    QByteArray ReadBlob(const QString &name) const;
    // Prepares, binds the parameters and runs the query.
    void Execute(QSqlQuery &query, const QString &sql) const;
    void RequireWritable() const;
    // "A = ? AND B IS NULL"; appends the bound values.
    QString KeyCondition(const QStringList &keys, const QVariantList &row, QVariantList &values) const;
    // A fixed-point column takes its value as a text, which Firebird converts
    // without going through a double.
    QString Placeholder(int column) const;
    // A timestamp goes as its wall-clock text; other values as they are.
    QVariant Bound(int column, const QVariant &value) const;

    TFirebirdConnection &connection_;
    QString sql_;
    TWriteRules rules_;
    QMap<QString, QVariant> params_;
    QList<bool> fixedPoint_;
    QList<bool> timestamp_;
};

// Firebird's timestamps carry no time zone: they are read as wall-clock
// values, a QDateTime in UTC that no daylight-saving rule shifts, and
// written from the date and time such a value shows (a QDateTime of any
// other zone is written as its own wall-clock time too). A null stays null.
QVariant WallClockFromText(const QVariant &text);
QVariant WallClockText(const QVariant &value);

// Names as they may stand in SQL text: letters, digits, "_" and "$". Raises
// EDatabaseError for any other, so a name never carries SQL of its own.
const QString &CheckedIdentifier(const QString &name);

// Opens a query that has a ":langid" parameter in the language, or, when it
// has no rows there, in English (1) and then in Polish (0); empty in Polish
// it stays open. Returns the language it ended on.
int OpenInLanguage(TSqlDataSet &query, int language);

// WARTOSC of the open INFO table's row whose KLUCZ is `key`; the default
// when the table is closed, has no such row or holds NULL there.
QString InfoValue(TSqlDataSet &info, const QString &key, const QString &defaultValue);

// The language number of the user texts; 0 (Polish) before they are loaded.
int UserLanguageNumber();
