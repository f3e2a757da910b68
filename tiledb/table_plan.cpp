/*
 * Builds, for one table rule, the mapping from remote columns to local columns matched by name in
 * any letter case. It also builds the INSERT, UPDATE and UPDATE OR INSERT texts, and the order of
 * remote columns that fills their "?" placeholders. Plan first resolves the rule's keys on both
 * sides, throwing when either side lacks one. It then pairs each remote column that the local
 * table also has, and finally chooses which pairs the UPDATE sets. Helpers quote names by doubling
 * inner quotes and compare name lists without regard to case or order.
 */
#include "tiledb/table_plan.h"

#include "tiledb/data_set.h"

namespace {

int RequireColumnOf(const QList<TFirebirdStatement::TColumn> &columns, const QString &name)
{
    const int column = ColumnOf(columns, name);
    if (column < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return column;
}

QString ComparedColumn(TRule rule)
{
    // Keep and Always compare nothing; the empty name they return leaves plan.compared at -1.
    switch (rule) {
    case TRule::Info:
        return QStringLiteral("WARTOSC");
    case TRule::NameIfSameConversion:
    case TRule::Name:
        return kNameColumn;
    case TRule::NewerDay:
        return QStringLiteral("DATAMOD");
    case TRule::Keep:
    case TRule::Always:
        break;
    }
    return {};
}

} // namespace

QString Quoted(const QString &name)
{
    // Example: A"B becomes "A""B".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString NameList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << Quoted(name);
    return quoted.join(QStringLiteral(", "));
}

int ColumnOf(const QList<TFirebirdStatement::TColumn> &columns, const QString &name)
{
    // Case-insensitive linear search; the first match wins.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool SameNames(QStringList a, QStringList b)
{
    // The lists are taken by value, so upper-casing and sorting do not touch the caller's lists.
    // ["id","Name"] and ["NAME","ID"] compare equal; lists with different numbers of duplicates do
    // not.
    for (QStringList *names : {&a, &b}) {
        for (QString &name : *names)
            name = name.toUpper();
        names->sort();
    }
    return a == b;
}

TPlan Plan(const TTableRule &rule, const QList<TFirebirdStatement::TColumn> &remote,
                  const QList<TFirebirdStatement::TColumn> &local)
{
    TPlan plan;
    // The table name goes into every statement below as it stands, without quoting.
    plan.table = QLatin1String(rule.table);
    QList<int> localKeys;
    for (const QString &key : rule.keys) {
        plan.keys << RequireColumnOf(remote, key);
        localKeys << RequireColumnOf(local, key);
        // The key is stored under its exact local spelling, for the UPDATE's WHERE and the
        // MATCHING list.
        plan.localKeys << local[localKeys.last()].name;
    }
    QStringList names, placeholders;
    QList<int> localColumns;
    for (int i = 0; i < remote.size(); ++i) {
        const int column = ColumnOf(local, remote[i].name);
        if (column < 0)
            continue;
        // The blob flag is set only when the column is a blob on both sides.
        plan.fields.append({i, local[column].name, remote[i].blob && local[column].blob});
        localColumns << column;
        plan.insertColumns.push_back(i);
        names << Quoted(local[column].name);
        placeholders << QStringLiteral("?");
    }
    // The UPDATE matches its row by the keys, so a whole-number key holds
    // the very value it would be set to and is not written again (unless
    // the keys are all there is to set). A text key is: "=" takes 'A'
    // for 'A ', which the remote row's own key replaces.
    const auto keptKey = [&](int field) {
        // The field index can stand for an index into localColumns because both lists are appended
        // together, one entry per paired column.
        return localKeys.contains(localColumns[field]) && local[localColumns[field]].integer;
    };
    QStringList assignments;
    for (int field = 0; field < plan.fields.size(); ++field) {
        if (!keptKey(field))
            plan.updateFields << field;
    }
    // When every field is a whole-number key, all fields are set so the SET list is never empty.
    // Example: fields ID (integer key) and NAZWA give updateFields [1]; a table of only ID gives
    // [0].
    if (plan.updateFields.isEmpty()) {
        for (int field = 0; field < plan.fields.size(); ++field)
            plan.updateFields << field;
    }
    for (const int field : plan.updateFields) {
        plan.updateColumns.push_back(plan.fields[field].remote);
        assignments << Quoted(plan.fields[field].local) + QStringLiteral(" = ?");
    }
    // Set fields come first, then the keys, matching "SET ... WHERE k1 = ? AND k2 = ?".
    plan.updateColumns.insert(plan.updateColumns.end(), plan.keys.cbegin(), plan.keys.cend());
    plan.comparedName = ComparedColumn(rule.rule);
    // The compared column is looked up only when the local table has it; it can still be -1 when
    // the remote side lacks it.
    if (!plan.comparedName.isEmpty() && ColumnOf(local, plan.comparedName) >= 0)
        plan.compared = ColumnOf(remote, plan.comparedName);
    plan.name = ColumnOf(remote, kNameColumn);
    plan.infoKey = ColumnOf(remote, QStringLiteral("KLUCZ"));
    plan.assignments = assignments.join(QStringLiteral(", "));
    QStringList conditions;
    for (const QString &key : plan.localKeys)
        conditions << Quoted(key) + QStringLiteral(" = ?");
    plan.updateSql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                         .arg(plan.table, plan.assignments, conditions.join(QStringLiteral(" AND ")));
    plan.insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(plan.table, names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
    plan.upsertSql = QStringLiteral("UPDATE OR INSERT INTO %1 (%2) VALUES (%3) MATCHING (%4)")
                         .arg(plan.table, names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")),
                              NameList(plan.localKeys));
    return plan;
}
