#pragma once

#include "tiledb/row_data_set.h"

#include <QMap>
#include <QString>
#include <QStringList>

class TFirebirdConnection;

// A data set over a SELECT on a Firebird connection: the rows are read at
// Open, and each posted change is written at once, in the connection's
// transaction, as one statement on the data set's table whose values are all
// bound parameters. Without a table the data set is read-only. Column names
// go into the statements quoted, as Firebird reported them.
//
// Values are what TFirebirdStatement reads and writes: fixed-point numbers as
// decimal texts, timestamps as wall-clock QDateTimes in UTC.
//
// A table with key fields keeps only the id of each blob; its content is
// read when asked for, so a table of pictures does not fill the memory.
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
    // Whether the SELECT gives a row with the parameters as they are set;
    // reads one row at most.
    bool HasRows();
    // Prepares the SELECT without running it: raises EDatabaseError when a
    // table or column it names is not there.
    void Validate();

    QVariant FieldValue(const QString &name) const override;

protected:
    void LoadRows(QList<TColumn> &columns, QList<QVariantList> &rows) override;
    void WriteUpdate(const TChange &change) override;
    void WriteInsert(const TChange &change) override;
    void WriteDelete(const QVariantList &oldRow) override;

private:
    // The SELECT with "?" for each parameter, and the values in order.
    QString BoundSql(QVariantList &values) const;
    bool LazyBlobs() const { return !rules_.table.isEmpty() && !rules_.keyFields.isEmpty(); }
    QByteArray ReadBlob(int column) const;
    void RequireWritable() const;
    // "A = ? AND B IS NULL"; appends the bound values.
    QString KeyCondition(const QStringList &keys, const QVariantList &row, QVariantList &values) const;

    TFirebirdConnection &connection_;
    QString sql_;
    TWriteRules rules_;
    QMap<QString, QVariant> params_;
};

// The SQL text with each ":name" outside quotes made a "?", and the names in
// their order.
QString PositionalSql(const QString &sql, QStringList &names);

// Names as they may stand in SQL text: letters, digits, "_" and "$". Raises
// EDatabaseError for any other, so a name never carries SQL of its own.
const QString &CheckedIdentifier(const QString &name);

// Opens a query that has a ":langid" parameter in the language, or, when it
// has no rows there, in English (1) and then in Polish (0); empty in Polish
// it stays open. Returns the language it ended on. Only whether a language
// has rows is read here; the rows are read at their first use.
int OpenInLanguage(TSqlDataSet &query, int language);

// WARTOSC of the open INFO table's row whose KLUCZ is `key`; the default
// when the table is closed, has no such row or holds NULL there.
QString InfoValue(TSqlDataSet &info, const QString &key, const QString &defaultValue);

// The language number of the user texts; 0 (Polish) before they are loaded.
int UserLanguageNumber();
