#include "tiledb/sql_data_set.h"

#include "tiledb/firebird_connection.h"

#include "environment/translation.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

const QString &CheckedIdentifier(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!identifier.match(name).hasMatch())
        throw EDatabaseError(QStringLiteral("'%1' is not a table or field name").arg(name));
    return name;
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

// A blob of a table with keys, read when it is asked for.
struct TBlobOnDemand {
};

} // namespace

// The driver hands fixed-point numbers over as doubles, which hold 15 or 16
// digits; an 18-digit price would lose its last ones. Such columns are read
// as texts instead, converted by Firebird itself. So are timestamps, which
// the driver makes into local times: a wall-clock time in a daylight-saving
// gap of the local zone would come back invalid. Blobs read on demand are
// only tested for being there.
QString TSqlDataSet::ReadableSelect(const QSqlRecord &record, const QList<bool> &onDemand) const
{
    QStringList columns;
    for (int i = 0; i < record.count(); ++i) {
        const QString name = QuotedName(record.fieldName(i));
        if (fixedPoint_[i] || timestamp_[i])
            columns << QStringLiteral("CAST(%1 AS VARCHAR(40)) AS %1").arg(name);
        else if (onDemand[i])
            columns << QStringLiteral("CASE WHEN %1 IS NULL THEN 0 ELSE 1 END AS %1").arg(name);
        else
            columns << name;
    }
    return QStringLiteral("SELECT %1 FROM (%2) READABLE_ROWS").arg(columns.join(QStringLiteral(", ")), sql_);
}

QVariant TSqlDataSet::FieldValue(const QString &name) const
{
    const QVariant value = TRowDataSet::FieldValue(name);
    if (value.metaType() != QMetaType::fromType<TBlobOnDemand>())
        return value;
    return ReadBlob(name);
}

QByteArray TSqlDataSet::ReadBlob(const QString &name) const
{
    QVariantList values;
    const QString where = KeyCondition(rules_.keyFields, StoredRow(), values);
    QSqlQuery query = connection_.Select(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                             .arg(QuotedName(Columns()[RequireColumn(name)].name),
                                                  CheckedIdentifier(rules_.table), where),
                                         values);
    if (!query.next())
        throw EDatabaseError(QStringLiteral("The row of %1 is gone").arg(rules_.table));
    return query.value(0).toByteArray();
}

void TSqlDataSet::Execute(QSqlQuery &query, const QString &sql) const
{
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!query.prepare(sql))
        throw EDatabaseError(DatabaseErrorText(query.lastError()));
    for (auto it = params_.cbegin(); it != params_.cend(); ++it)
        query.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!query.exec())
        throw EDatabaseError(DatabaseErrorText(query.lastError()));
}

void TSqlDataSet::LoadRows(QList<TColumn> &columns, QList<QVariantList> &rows)
{
    QSqlQuery query(connection_.Database());
    Execute(query, sql_);
    QSqlRecord record = query.record();
    fixedPoint_.clear();
    timestamp_.clear();
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        columns.append({field.name(), field.metaType().id() == QMetaType::QByteArray});
        timestamp_.append(field.metaType().id() == QMetaType::QDateTime);
        fixedPoint_.append(!timestamp_.last() && field.precision() > 0);
    }
    QList<bool> onDemand;
    for (const auto &column : columns)
        onDemand << (column.blob && LazyBlobs());
    if (fixedPoint_.contains(true) || timestamp_.contains(true) || onDemand.contains(true)) {
        query = QSqlQuery(connection_.Database());
        Execute(query, ReadableSelect(record, onDemand));
    }
    while (query.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i) {
            if (timestamp_[i])
                row.append(WallClockFromText(query.value(i)));
            else if (!onDemand[i])
                row.append(query.value(i));
            else if (query.value(i).toInt() != 0)
                row.append(QVariant::fromValue(TBlobOnDemand{}));
            else
                row.append(QVariant(QMetaType::fromType<QByteArray>()));
        }
        rows.append(std::move(row));
    }
    if (query.lastError().isValid())
        throw EDatabaseError(DatabaseErrorText(query.lastError()));
}

void TSqlDataSet::RequireWritable() const
{
    if (rules_.table.isEmpty())
        throw EDatabaseError(QStringLiteral("The dataset cannot be modified"));
}

QString TSqlDataSet::Placeholder(int column) const
{
    return fixedPoint_.value(column) || timestamp_.value(column) ? QStringLiteral("CAST(? AS VARCHAR(40))")
                                                                  : QStringLiteral("?");
}

QVariant TSqlDataSet::Bound(int column, const QVariant &value) const
{
    return timestamp_.value(column) ? WallClockText(value) : value;
}

QString TSqlDataSet::KeyCondition(const QStringList &keys, const QVariantList &row, QVariantList &values) const
{
    if (keys.isEmpty())
        throw EDatabaseError(QStringLiteral("No key fields to find the row in %1").arg(rules_.table));
    QStringList parts;
    for (const auto &key : keys) {
        const int column = RequireColumn(key);
        if (row[column].isNull()) {
            parts << QuotedName(Columns()[column].name) + QStringLiteral(" IS NULL");
        } else {
            parts << QuotedName(Columns()[column].name) + QStringLiteral(" = ") + Placeholder(column);
            values << Bound(column, row[column]);
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

void TSqlDataSet::WriteUpdate(const TChange &change)
{
    RequireWritable();
    QStringList assignments;
    QVariantList values;
    for (int i = 0; i < Columns().size(); ++i) {
        if (!change.assigned[i])
            continue;
        assignments << QuotedName(Columns()[i].name) + QStringLiteral(" = ") + Placeholder(i);
        values << Bound(i, change.newRow[i]);
    }
    if (assignments.isEmpty())
        return;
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
        placeholders << Placeholder(i);
        values << Bound(i, change.newRow[i]);
    }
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
    const QStringList &keys = rules_.deleteKeyFields.isEmpty() ? rules_.keyFields : rules_.deleteKeyFields;
    const QString where = KeyCondition(keys, oldRow, values);
    connection_.Execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(CheckedIdentifier(rules_.table), where), values);
}

QVariant WallClockFromText(const QVariant &text)
{
    if (text.isNull())
        return QVariant(QMetaType::fromType<QDateTime>());
    // Firebird writes "YYYY-MM-DD HH:MM:SS.ffff".
    const QString value = text.toString().trimmed();
    const QDate date = QDate::fromString(value.left(10), QStringLiteral("yyyy-MM-dd"));
    QTime time(0, 0);
    if (value.size() > 11) {
        const QString clock = value.mid(11);
        time = QTime::fromString(clock.left(8), QStringLiteral("HH:mm:ss"));
        const qsizetype dot = clock.indexOf(u'.');
        if (time.isValid() && dot >= 0)
            time = time.addMSecs(int(clock.mid(dot + 1, 3).leftJustified(3, u'0').toInt()));
    }
    if (!date.isValid() || !time.isValid())
        throw EDatabaseError(QStringLiteral("'%1' is not a timestamp").arg(value));
    return QDateTime(date, time, Qt::UTC);
}

QVariant WallClockText(const QVariant &value)
{
    if (value.isNull() || value.metaType().id() != QMetaType::QDateTime)
        return value;
    const QDateTime moment = value.toDateTime();
    if (!moment.isValid())
        throw EDatabaseError(QStringLiteral("An invalid time cannot be written"));
    return moment.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
         + moment.time().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString InfoValue(TSqlDataSet &info, const QString &key, const QString &defaultValue)
{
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
        query.Open();
        if (!query.IsEmpty() || language == 0)
            return language;
        language = language != 1 ? 1 : 0;
    }
}

int UserLanguageNumber()
{
    return TLUM ? TLUM->Language() : 0;
}
