/*
 * Runs a parameterised SELECT on a Firebird connection and writes each posted change back as one
 * UPDATE, INSERT or DELETE built from quoted column names and bound values. Named ":name"
 * parameters become "?" through PositionalSql, and BoundSql fills them from params_; HasRows,
 * Validate and LoadRows all go through it. Writes find their row with KeyCondition over the write
 * rules' keys, after RequireWritable has checked that a table is set. When the rules name both a
 * table and keys, blob columns are loaded as ids, and FieldValue fetches their content on demand
 * through ReadBlob. Free helpers pick a language that has rows and read INFO values.
 */
#include "tiledb/sql_data_set.h"

#include "tiledb/firebird_connection.h"

#include "environment/translation.h"

#include <QRegularExpression>

const QString &CheckedIdentifier(const QString &name)
{
    // Accepts an ASCII letter followed by letters, digits, "_" or "$", so "TILES" passes while "A
    // B", "1X" or an empty name throw; returning the reference lets the check sit inline in an
    // .arg() call.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!identifier.match(name).hasMatch())
        throw EDatabaseError(QStringLiteral("'%1' is not a table or field name").arg(name));
    return name;
}

QString PositionalSql(const QString &sql, QStringList &names)
{
    QString result;
    result.reserve(sql.size());
    // While quote holds a quote character, everything up to the matching quote is copied as it
    // stands. A doubled quote closes the literal and opens it again, so the state stays right.
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            result += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            result += c;
        } else if (c == u':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            qsizetype end = i + 1;
            while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == u'_'))
                ++end;
            names << sql.mid(i + 1, end - i - 1);
            result += u'?';
            // Setting i to end - 1 lets the loop's ++i land on the first character after the name.
            // A name used twice is listed twice, so each "?" gets its own value.
            i = end - 1;
        } else {
            result += c;
        }
    }
    return result;
}

TSqlDataSet::TSqlDataSet(TFirebirdConnection &connection, QString selectSql, TWriteRules rules)
    : connection_(connection), sql_(std::move(selectSql)), rules_(std::move(rules))
{
}

void TSqlDataSet::SetParam(const QString &name, const QVariant &value)
{
    params_[name] = value;
}

void TSqlDataSet::SetSql(const QString &selectSql)
{
    sql_ = selectSql;
}

namespace {

QString QuotedName(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QVariant TSqlDataSet::FieldValue(const QString &name) const
{
    const QVariant value = TRowDataSet::FieldValue(name);
    // Only values that LoadRows read as blob ids go to ReadBlob; every other value is returned as
    // it was loaded.
    if (value.metaType() != QMetaType::fromType<TFirebirdBlobId>())
        return value;
    return ReadBlob(RequireColumn(name));
}

// A blob id is good in the transaction that read it; after a commit the
// blob is found again by the row's key.
QByteArray TSqlDataSet::ReadBlob(int column) const
{
    const QVariant value = TRowDataSet::FieldValue(Columns()[column].name);
    const auto id = value.value<TFirebirdBlobId>();
    // An id from the current transaction is read directly. Otherwise the column is selected again,
    // using the key values taken from StoredRow().
    if (id.transaction == connection_.TransactionSerial())
        return connection_.ReadBlob(id);
    QVariantList values;
    const QString where = KeyCondition(rules_.keyFields, StoredRow(), values);
    const auto query = connection_.Select(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                              .arg(QuotedName(Columns()[column].name), CheckedIdentifier(rules_.table), where),
                                          values);
    // If the row was deleted, or its key changed after loading, the SELECT returns nothing and an
    // error is raised.
    if (!query->Fetch())
        throw EDatabaseError(QStringLiteral("The row of %1 is gone").arg(rules_.table));
    return query->Value(0).toByteArray();
}

QString TSqlDataSet::BoundSql(QVariantList &values) const
{
    QStringList names;
    const QString sql = PositionalSql(sql_, names);
    // Values are appended in the order the names occur. A parameter that is set but unused is
    // ignored, and a missing one throws before any query runs.
    for (const QString &name : names) {
        const auto param = params_.find(name);
        if (param == params_.end())
            throw EDatabaseError(QStringLiteral("No value for the parameter :%1").arg(name));
        values << param.value();
    }
    return sql;
}

bool TSqlDataSet::HasRows()
{
    QVariantList values;
    const QString sql = BoundSql(values);
    // The SELECT is wrapped as a derived table with FIRST 1, so at most one row is fetched
    // whatever columns the query has.
    return connection_.Select(QStringLiteral("SELECT FIRST 1 1 FROM (%1) PROBE").arg(sql), values)->Fetch();
}

void TSqlDataSet::Validate()
{
    QVariantList values;
    // The statement is built and dropped at the end of the scope; it is never executed and nothing
    // is fetched.
    TFirebirdStatement statement(connection_, BoundSql(values));
}

void TSqlDataSet::LoadRows(QList<TColumn> &columns, QList<QVariantList> &rows)
{
    QVariantList values;
    const QString sql = BoundSql(values);
    const auto query = connection_.Select(sql, values);
    // Decided once per load. In lazy mode, each row's blob columns hold ids, which FieldValue
    // resolves later.
    const bool lazy = LazyBlobs();
    for (const auto &column : query->Columns())
        columns.append({column.name, column.blob});
    while (query->Fetch()) {
        QVariantList row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            row.append(query->Value(i, lazy && columns[i].blob ? TFirebirdStatement::TRead::BlobIds
                                                                : TFirebirdStatement::TRead::Values));
        rows.append(std::move(row));
    }
}

void TSqlDataSet::RequireWritable() const
{
    if (rules_.table.isEmpty())
        throw EDatabaseError(QStringLiteral("The dataset cannot be modified"));
}

QString TSqlDataSet::KeyCondition(const QStringList &keys, const QVariantList &row, QVariantList &values) const
{
    if (keys.isEmpty())
        throw EDatabaseError(QStringLiteral("No key fields to find the row in %1").arg(rules_.table));
    QStringList parts;
    for (const auto &key : keys) {
        const int column = RequireColumn(key);
        // A NULL key becomes "IS NULL" with no bound value, because "= ?" with NULL matches no
        // row. Example: keys [ID, CODE] with ID 5 and CODE NULL give "\"ID\" = ? AND \"CODE\" IS
        // NULL" and append 5.
        if (row[column].isNull()) {
            parts << QuotedName(Columns()[column].name) + QStringLiteral(" IS NULL");
        } else {
            parts << QuotedName(Columns()[column].name) + QStringLiteral(" = ?");
            values << row[column];
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

void TSqlDataSet::WriteUpdate(const TChange &change)
{
    RequireWritable();
    QStringList assignments;
    QVariantList values;
    // Only assigned columns are set. Their values come before the key values that KeyCondition
    // appends, matching the placeholder order.
    for (int i = 0; i < Columns().size(); ++i) {
        if (!change.assigned[i])
            continue;
        assignments << QuotedName(Columns()[i].name) + QStringLiteral(" = ?");
        values << change.newRow[i];
    }
    // When no column was assigned, no statement is sent at all.
    if (assignments.isEmpty())
        return;
    // The key comes from oldRow, so an edit to a key column still finds the row under its old key.
    const QString where = KeyCondition(rules_.keyFields, change.oldRow, values);
    connection_.Execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(CheckedIdentifier(rules_.table), assignments.join(QStringLiteral(", ")), where),
                        values);
}

void TSqlDataSet::WriteInsert(const TChange &change)
{
    RequireWritable();
    QStringList names, placeholders;
    QVariantList values;
    for (int i = 0; i < Columns().size(); ++i) {
        if (!change.assigned[i])
            continue;
        names << QuotedName(Columns()[i].name);
        placeholders << QStringLiteral("?");
        values << change.newRow[i];
    }
    // An insert with no assigned field throws instead of sending an empty column list.
    if (names.isEmpty())
        throw EDatabaseError(QStringLiteral("No field set in the new row of %1").arg(rules_.table));
    connection_.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(CheckedIdentifier(rules_.table), names.join(QStringLiteral(", ")),
                                 placeholders.join(QStringLiteral(", "))),
                        values);
}

void TSqlDataSet::WriteDelete(const QVariantList &oldRow)
{
    RequireWritable();
    QVariantList values;
    // deleteKeyFields is used when set, otherwise keyFields; a delete by fewer keys can remove
    // several rows.
    const QStringList &keys = rules_.deleteKeyFields.isEmpty() ? rules_.keyFields : rules_.deleteKeyFields;
    const QString where = KeyCondition(keys, oldRow, values);
    connection_.Execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(CheckedIdentifier(rules_.table), where), values);
}

QString InfoValue(TSqlDataSet &info, const QString &key, const QString &defaultValue)
{
    // A closed table, no row with the key, or a NULL WARTOSC all fall through to the default.
    if (info.Active() && info.Locate({QStringLiteral("KLUCZ")}, {key}, false)
        && !info.IsNull(QStringLiteral("WARTOSC")))
        return info.FieldText(QStringLiteral("WARTOSC"));
    return defaultValue;
}

int OpenInLanguage(TSqlDataSet &query, int language)
{
    for (;;) {
        query.Close();
        query.SetParam(QStringLiteral("langid"), language);
        // Language 0 opens even when it has no rows, which ends the loop.
        if (query.HasRows() || language == 0) {
            query.OpenDeferred();
            return language;
        }
        // Example: starting at 3 with no rows, the loop tries 1, then 0. Starting at 1 it tries 0.
        // Starting at 0 it opens at once. So it runs at most three passes.
        language = language != 1 ? 1 : 0;
    }
}

int UserLanguageNumber()
{
    // Returns 0 while TLUM is null.
    return TLUM ? TLUM->Language() : 0;
}
