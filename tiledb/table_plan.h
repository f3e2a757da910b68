#pragma once

#include "tiledb/firebird_statement.h"
#include "tiledb/row_rules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// What the tile update does with each table, and how the rows of one table
// go from the remote base to the local one.

inline const QString kNameColumn = QStringLiteral("NAZWA");

// Which names the update lists of a table's rewritten rows.
enum class TList { None, Collections, Tiles };

struct TTableRule {
    const char *table;
    int stage; // of the progress shown
    QStringList keys;
    TRule rule;
    TList report;
};

// How the rows of one table go: which remote column feeds which local
// one, where the keys and the compared value stand, and the statements
// that write a row.
struct TFieldPair {
    int remote = -1;
    QString local;
    bool blob = false; // a blob on both sides, copied by its content
};
struct TPlan {
    QList<TFieldPair> fields;
    QList<int> keys;        // remote columns of the rule's keys
    QStringList localKeys;  // their local names
    int compared = -1;      // remote column of the value the rule compares
    QString comparedName;
    int name = -1;          // remote NAZWA, for the names reported
    int infoKey = -1;       // remote KLUCZ of INFO
    QString table;
    QString assignments;    // "A" = ?, "B" = ?
    QString insertSql;
    QString updateSql;      // for keys without nulls
    QString upsertSql;
    std::vector<int> insertColumns; // remote columns of the INSERT's values
    std::vector<int> updateColumns; // of the UPDATE's: the fields it sets, then the keys
    QList<int> updateFields;        // the fields the UPDATE sets, in `fields`
};

// Only columns both tables have are written, under the local name.
TPlan Plan(const TTableRule &rule, const QList<TFirebirdStatement::TColumn> &remote,
           const QList<TFirebirdStatement::TColumn> &local);

// The name quoted for SQL; "A", "B": the names quoted.
QString Quoted(const QString &name);
QString NameList(const QStringList &names);

// The place of a column by its name in any letter case; -1 where none.
int ColumnOf(const QList<TFirebirdStatement::TColumn> &columns, const QString &name);

// Whether two lists hold the same names in any letter case and order.
bool SameNames(QStringList a, QStringList b);
