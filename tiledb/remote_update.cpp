// The update of a local Firebird tile base from the remote base the update
// server names, table by table and row by row.
#include "tiledb/baza.h"

#include "tiledb/dm_fdb.h"
#include "tiledb/ordered_local_rows.h"
#include "tiledb/row_key_index.h"
#include "tiledb/row_rules.h"
#include "tiledb/sidecar_ini.h"

#include "environment/profile_ini.h"
#include "platform/clock.h"
#include "platform/debug_trace.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace {

void TraceUpdate(int line, const QString &text)
{
    DebugTrace("model\\class_baza", line, text);
}

void AddWarning(TBaza::TUpdateInfo &result, const QString &warning)
{
    TraceUpdate(__LINE__, warning);
    result.Warnings << warning;
}

// "PLYTKA_ID=2, LANG_ID=NULL"
QString KeyText(const QStringList &names, const QVariantList &values)
{
    QStringList parts;
    for (qsizetype i = 0; i < names.size() && i < values.size(); ++i)
        parts << names[i] + QLatin1Char('=') + (values[i].isNull() ? QStringLiteral("NULL") : values[i].toString());
    return parts.join(QStringLiteral(", "));
}

// A row that cannot be written ends the update: committed without it, the
// base would keep, say, a tile's name without its price, and the date gates
// would never bring the row back.
[[noreturn]] void FailRow(const QString &table, const QString &row, const Exception &error)
{
    throw EDatabaseError(QStringLiteral("Table %1, %2: the row cannot be written (%3); the update is taken back")
                             .arg(table, row, error.Message()));
}

enum class TList { None, Collections, Tiles };

// How a remote row is written: as a new row, over the local row of its key,
// or over it when there is one and as a new row when not (the engine finds it).
enum class TWrite { Insert, Update, Upsert };

struct TTableRule {
    const char *table;
    int stage;
    QStringList keys;
    TRule rule;
    TList report;
};

const QString kName = QStringLiteral("NAZWA");
const QString kDateModified = QStringLiteral("DATAMOD");
const QString kConvertDate = QStringLiteral("CONVERT_DATE");

// One call of the update: both engines, the conversion dates and what has
// been written so far.
class TRemoteUpdate {
public:
    TRemoteUpdate(TdmFDB &local, TdmFDB &remote, const TBaza::TProgress &progress, TBaza::TUpdateInfo &result)
        : local_(local), remote_(remote), progress_(progress), result_(result)
    {
    }

    // False when the two bases were converted at different dates.
    bool SameConversion()
    {
        localConversion_ = local_.GetInfo(kConvertDate, QString());
        remoteConversion_ = remote_.GetInfo(kConvertDate, QString());
        return SameTextAZ(localConversion_, remoteConversion_);
    }

    void Run()
    {
        const auto keys = [](const char *first, bool language) {
            QStringList list{QLatin1String(first)};
            if (language)
                list << QStringLiteral("LANG_ID");
            return list;
        };
        const TTableRule info{"INFO", 20, keys("KLUCZ", true), TRule::Info, TList::None};
        const TTableRule collections{"KOLEKCJE", 30, keys("KOLEKCJA_ID", false), TRule::Keep, TList::None};
        const TTableRule collectionNames{"KOLEKCJE_NAZWY", 40, keys("KOLEKCJA_ID", true), TRule::NameIfSameConversion,
                                         TList::Collections};
        const TTableRule images{"IMAGES", 50, keys("ID", false), TRule::NewerDay, TList::None};
        const TTableRule tiles{"PLYTKI", 60, keys("PLYTKA_ID", false), TRule::NewerDay, TList::None};
        const TTableRule tileNames{"PLYTKI_NAZWY", 70, keys("PLYTKA_ID", true), TRule::Name, TList::Tiles};
        const TTableRule prices{"PLYTKI_CENY", 80, keys("PLYTKA_ID", true), TRule::Always, TList::None};
        Walk(info);
        Walk(collections);
        Walk(collectionNames);
        if (GatePasses(QStringLiteral("IMAGES")))
            Walk(images);
        if (GatePasses(QStringLiteral("PLYTKI"))) {
            Walk(tiles);
            Walk(tileNames);
            Walk(prices);
        }
    }

    bool SettingsChanged() const { return settingsChanged_; }

private:
    // A table is walked only when the remote base holds a row of a later day
    // than any local one; times of day do not count. A remote latest DATAMOD
    // that is no date fails the update: passed over, the table would stay
    // behind while INFO's DATA moved on to the remote base's, so no later
    // run would try it again. A local one that is no date counts as day 0:
    // the table is walked and its rows compared one by one.
    bool GatePasses(const QString &table)
    {
        const QString sql = QStringLiteral("SELECT MAX(DATAMOD) AS TEST FROM ") + table;
        const QVariant local = local_.OpenQuery(sql)->FieldValue(QStringLiteral("TEST"));
        const QVariant remote = remote_.OpenQuery(sql)->FieldValue(QStringLiteral("TEST"));
        if (IsNoDate(remote)) {
            const QString reason =
                QStringLiteral("%1: the remote base's latest DATAMOD, '%2', is no date, so the table cannot be compared "
                               "by its dates; the update is taken back")
                    .arg(table, remote.toString());
            TraceUpdate(__LINE__, reason);
            throw EDatabaseError(reason);
        }
        if (IsNoDate(local))
            Warn(QStringLiteral("%1: the local base's latest DATAMOD, '%2', is no date, so the table was not compared by its dates")
                     .arg(table, local.toString()));
        return DayOf(local) < DayOf(remote);
    }

    void Warn(const QString &warning) { AddWarning(result_, warning); }

    int RemoteCount(const QString &table)
    {
        return remote_.OpenQuery(QStringLiteral("SELECT COUNT(*) AS CNT FROM ") + table)
            ->FieldValue(QStringLiteral("CNT"))
            .toInt();
    }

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

    static QString Quoted(const QString &name)
    {
        return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    }

    // "A", "B": the names quoted.
    static QString NameList(const QStringList &names)
    {
        QStringList quoted;
        for (const QString &name : names)
            quoted << Quoted(name);
        return quoted.join(QStringLiteral(", "));
    }

    static int ColumnOf(const QList<TFirebirdStatement::TColumn> &columns, const QString &name)
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    static int RequireColumnOf(const QList<TFirebirdStatement::TColumn> &columns, const QString &name)
    {
        const int column = ColumnOf(columns, name);
        if (column < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
        return column;
    }

    static bool SameNames(QStringList a, QStringList b)
    {
        for (QStringList *names : {&a, &b}) {
            for (QString &name : *names)
                name = name.toUpper();
            names->sort();
        }
        return a == b;
    }

    static QString ComparedColumn(TRule rule)
    {
        switch (rule) {
        case TRule::Info:
            return QStringLiteral("WARTOSC");
        case TRule::NameIfSameConversion:
        case TRule::Name:
            return kName;
        case TRule::NewerDay:
            return kDateModified;
        case TRule::Keep:
        case TRule::Always:
            break;
        }
        return {};
    }

    // Only columns both tables have are written, under the local name.
    static TPlan Plan(const TTableRule &rule, const QList<TFirebirdStatement::TColumn> &remote,
                      const QList<TFirebirdStatement::TColumn> &local)
    {
        TPlan plan;
        plan.table = QLatin1String(rule.table);
        QList<int> localKeys;
        for (const QString &key : rule.keys) {
            plan.keys << RequireColumnOf(remote, key);
            localKeys << RequireColumnOf(local, key);
            plan.localKeys << local[localKeys.last()].name;
        }
        QStringList names, placeholders;
        QList<int> localColumns;
        for (int i = 0; i < remote.size(); ++i) {
            const int column = ColumnOf(local, remote[i].name);
            if (column < 0)
                continue;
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
            return localKeys.contains(localColumns[field]) && local[localColumns[field]].integer;
        };
        QStringList assignments;
        for (int field = 0; field < plan.fields.size(); ++field) {
            if (!keptKey(field))
                plan.updateFields << field;
        }
        if (plan.updateFields.isEmpty()) {
            for (int field = 0; field < plan.fields.size(); ++field)
                plan.updateFields << field;
        }
        for (const int field : plan.updateFields) {
            plan.updateColumns.push_back(plan.fields[field].remote);
            assignments << Quoted(plan.fields[field].local) + QStringLiteral(" = ?");
        }
        plan.updateColumns.insert(plan.updateColumns.end(), plan.keys.cbegin(), plan.keys.cend());
        plan.comparedName = ComparedColumn(rule.rule);
        if (!plan.comparedName.isEmpty() && ColumnOf(local, plan.comparedName) >= 0)
            plan.compared = ColumnOf(remote, plan.comparedName);
        plan.name = ColumnOf(remote, kName);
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

    // The local rows by their key, each with the value its rule compares
    // (the first row of a key, as Locate finds it). Only these are held in
    // memory, whatever the table's size.
    TKeyIndex LocalKeys(const TPlan &plan, TRule rule)
    {
        const bool compared = plan.compared >= 0;
        const auto rows = local_.Connection().Select(QStringLiteral("SELECT %1 FROM %2")
                                                         .arg(NameList(compared ? plan.localKeys + QStringList{plan.comparedName}
                                                                                : plan.localKeys),
                                                              plan.table));
        TKeyIndex keys(compared);
        std::string key;
        while (rows->Fetch()) {
            key.clear();
            for (int i = 0; i < plan.localKeys.size(); ++i)
                AppendKeyOf(key, *rows, i);
            // The first row of a key keeps its text.
            keys.Add(key, compared ? ComparedForm(rule, rows->Value(int(plan.localKeys.size()))) : QString());
        }
        return keys;
    }

    static void AppendKeys(std::string &key, const TPlan &plan, const TFirebirdStatement &remote)
    {
        for (int column : plan.keys)
            AppendKeyOf(key, remote, column);
    }

    static bool HasRows(TFirebirdConnection &connection, const QString &table)
    {
        return connection.Select(QStringLiteral("SELECT FIRST 1 1 FROM ") + table)->Fetch();
    }

    // A whole number goes into the key as it stands in the row; any other
    // value through its Qt type.
    static void AppendKeyOf(std::string &key, const TFirebirdStatement &row, int column)
    {
        if (const std::optional<qint64> number = row.WholeNumber(column))
            AppendRowKey(key, *number);
        else
            AppendRowKey(key, row.Value(column));
    }

    // The remote rows go by forward-only, one at a time; a row is written
    // with statements prepared once for the table.
    void Walk(const TTableRule &rule)
    {
        const QString table = QLatin1String(rule.table);
        const QString select = QStringLiteral("SELECT * FROM ") + table;
        TFirebirdStatement remote(remote_.Connection(), select);
        const TFirebirdStatement local(local_.Connection(), select);
        // Counted only for a caller that shows the progress: the count reads
        // the whole remote table once more.
        const int count = progress_ ? RemoteCount(table) : 0;
        const TPlan plan = Plan(rule, remote.Columns(), local.Columns());
        // A table whose every remote row is written needs the local keys only
        // to tell a new row from one that is there: where the local table has
        // rows, the engine tells, each row going by UPDATE OR INSERT on its
        // keys (which, as UPDATE, rewrites every local row of the key, and
        // takes a null key for the same null key). Into an empty table the
        // rows go as any table's: by INSERT, a key met again by UPDATE.
        const bool upsert = rule.rule == TRule::Always && HasRows(local_.Connection(), table);
        const QStringList remoteKey = remote_.Connection().PrimaryKey(table);
        const QStringList localKey = local_.Connection().PrimaryKey(table);
        // Where the keys allow, the local rows are read in key order and
        // merged with the remote ones for as long as these come in that
        // order, as a base written in the order of its keys gives them (an
        // ORDER BY of the remote rows costs the engine more than our index);
        // so no index of the local keys is held. Else the local keys are.
        const auto wholeNumbers = [&](int key) {
            return remote.Columns()[plan.keys[key]].integer
                && local.Columns()[ColumnOf(local.Columns(), plan.localKeys[key])].integer;
        };
        const std::optional<QList<int>> order =
            upsert ? std::nullopt : MergeOrder(plan.localKeys, localKey, remoteKey, wholeNumbers);
        std::optional<TOrderedLocalRows> ordered;
        TKeyIndex localKeys(false);
        if (order) {
            std::vector<int> remoteColumns;
            for (const int key : *order)
                remoteColumns.push_back(plan.keys[key]);
            const bool compared = plan.compared >= 0;
            ordered.emplace(local_.Connection().Select(
                                QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                    .arg(NameList(compared ? localKey + QStringList{plan.comparedName} : localKey), table,
                                         NameList(localKey))),
                            std::move(remoteColumns), compared, table);
        } else if (!upsert) {
            localKeys = LocalKeys(plan, rule.rule);
        }
        TStatements statements;
        // When the remote table's primary key is the rule's key, no remote
        // row meets a key written before it, so what is written need not be
        // remembered: memory holds the local keys only.
        const bool remoteKeysUnique = upsert || SameNames(remoteKey, rule.keys);
        remote.Execute();
        int recordNumber = 0;
        noDates_ = 0;
        std::string key;
        while (remote.Fetch()) {
            ++recordNumber;
            key.clear();
            QVariant compared;
            try {
                if (rule.rule == TRule::Info && plan.infoKey >= 0
                    && SameTextAZ(remote.Value(plan.infoKey).toString(), kConvertDate))
                    continue;
                if (!ordered)
                    AppendKeys(key, plan, remote);
                compared = plan.compared >= 0 ? remote.Value(plan.compared) : QVariant();
            } catch (const EDatabaseLockConflict &) {
                throw;
            } catch (const Exception &error) {
                FailRow(table, QStringLiteral("remote row %1").arg(recordNumber), error);
            }
            if (progress_ && count > 0)
                progress_(table, rule.stage, recordNumber * 100 / count);
            if (upsert) {
                Write(rule, plan, remote, compared, TWrite::Upsert, statements);
                continue;
            }
            std::optional<std::string_view> found;
            std::optional<QVariant> foundInRow;
            const std::optional<bool> atLocal = ordered ? ordered->Seek(remote) : std::nullopt;
            if (ordered && !atLocal) {
                // From here on the remote rows are not in their key's order:
                // the rest, whose keys no row before them holds (the remote
                // key is unique), look their local row up in the local
                // table as it now stands.
                ordered.reset();
                localKeys = LocalKeys(plan, rule.rule);
                AppendKeys(key, plan, remote);
            }
            if (ordered) {
                if (*atLocal)
                    foundInRow = ordered->Compared();
            } else {
                found = localKeys.FindHeld(key);
            }
            const bool existing = found.has_value() || foundInRow.has_value();
            if (existing
                && !(foundInRow ? Rewrites(rule.rule, plan, compared, TRowValue{*foundInRow})
                                : Rewrites(rule.rule, plan, compared, THeldValue{*found})))
                continue;
            Write(rule, plan, remote, compared, existing ? TWrite::Update : TWrite::Insert, statements);
            if (!remoteKeysUnique)
                localKeys.Add(key, plan.compared >= 0 ? ComparedForm(rule.rule, compared) : QString(), true);
        }
        if (noDates_ > 0)
            Warn(QStringLiteral("%1: rows whose DATAMOD is no date were left as they were: %2").arg(table).arg(noDates_));
    }

    template <class TLocal>
    bool Rewrites(TRule rule, const TPlan &plan, const QVariant &remote, const TLocal &local)
    {
        if (rule != TRule::Keep && rule != TRule::Always && plan.compared < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(plan.comparedName));
        switch (rule) {
        case TRule::Info:
        case TRule::Name:
            return !local.SameText(remote.toString());
        case TRule::Keep:
            return false;
        case TRule::NameIfSameConversion:
            return localConversion_ == remoteConversion_ && !local.SameText(remote.toString());
        case TRule::NewerDay:
            if (IsNoDate(remote) || local.NoDate()) {
                ++noDates_;
                return false;
            }
            return DayOf(remote) > local.Day();
        case TRule::Always:
            return true;
        }
        return false;
    }

    // A table's INSERT, UPDATE and UPDATE OR INSERT, each prepared at its first use (a table
    // whose rows are all there never prepares its INSERT), and the values of
    // a row, whose room serves every row.
    struct TStatements {
        TFirebirdStatement *statement[3] = {};
        // Whether each statement takes the remote row as it is; -1 not known yet.
        int copies[3] = {-1, -1, -1};
        QVariantList values;
    };

    // The remote row's values of the rule's keys.
    static QVariantList KeyValues(const TPlan &plan, const TFirebirdStatement &remote)
    {
        QVariantList key;
        for (int column : plan.keys)
            key << remote.Value(column);
        return key;
    }

    // Writes the remote row: a new row, over the local row of the key
    // values, or (upsert) whichever of the two the engine finds for the key.
    // A row that cannot be written fails the whole update, naming
    // the table, the key and the reason. `compared` is the row's value of
    // the rule's column, when it has one.
    void Write(const TTableRule &rule, const TPlan &plan, const TFirebirdStatement &remote, const QVariant &compared,
               TWrite write, TStatements &statements)
    {
        if (rule.report != TList::None && plan.name < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(kName));
        try {
            const bool existing = write == TWrite::Update;
            const bool nullKey = existing && std::any_of(plan.keys.cbegin(), plan.keys.cend(),
                                                         [&](int column) { return remote.IsNull(column); });
            if (nullKey || !CopyRow(plan, remote, write, statements)) {
                const QVariantList key = KeyValues(plan, remote);
                QVariantList &values = statements.values;
                values.clear();
                values.reserve(plan.fields.size() + plan.keys.size());
                const auto add = [&](const TFieldPair &field) {
                    values << (field.blob ? BlobContent(remote.Value(field.remote, TFirebirdStatement::TRead::BlobIds))
                                          : remote.Value(field.remote, TFirebirdStatement::TRead::Exact));
                };
                if (existing) {
                    for (const int field : plan.updateFields)
                        add(plan.fields[field]);
                } else {
                    for (const TFieldPair &field : plan.fields)
                        add(field);
                }
                if (nullKey) {
                    local_.Connection().Execute(NullKeyUpdateSql(plan, key, values), values);
                } else {
                    if (existing)
                        values << key;
                    Statement(plan, write, statements).Execute(values);
                }
            }
        } catch (const EDatabaseLockConflict &) {
            // A row another attachment holds (a design program at work) is
            // no fault of the row: the update stops and is taken back whole,
            // to run again later, rather than leave the row behind.
            throw;
        } catch (const Exception &error) {
            const QString table = QLatin1String(rule.table);
            TraceUpdate(__LINE__, QStringLiteral("Table %1 post failed with Exception %2").arg(table, error.Message()));
            FailRow(table, QStringLiteral("key ") + KeyText(plan.localKeys, KeyValues(plan, remote)), error);
        }
        Written(rule, plan, remote, compared);
    }

    // Where the local statement takes the remote row's columns as they are
    // (the same types on both sides), the row goes over byte for byte, as
    // the engine would store it after converting it through its Qt type.
    bool CopyRow(const TPlan &plan, const TFirebirdStatement &remote, TWrite write, TStatements &statements)
    {
        TFirebirdStatement &statement = Statement(plan, write, statements);
        const std::vector<int> &columns = write == TWrite::Update ? plan.updateColumns : plan.insertColumns;
        int &copies = statements.copies[int(write)];
        if (copies < 0)
            copies = statement.TakesColumnsOf(remote, columns) ? 1 : 0;
        if (copies == 0)
            return false;
        statement.ExecuteWithRowOf(remote, columns);
        return true;
    }

    TFirebirdStatement &Statement(const TPlan &plan, TWrite write, TStatements &statements)
    {
        TFirebirdStatement *&statement = statements.statement[int(write)];
        if (!statement) {
            const QString &sql = write == TWrite::Insert ? plan.insertSql
                               : write == TWrite::Update ? plan.updateSql
                                                         : plan.upsertSql;
            statement = &local_.Connection().Prepared(sql);
        }
        return *statement;
    }

    void Written(const TTableRule &rule, const TPlan &plan, const TFirebirdStatement &remote, const QVariant &compared)
    {
        if (rule.rule == TRule::Info)
            settingsChanged_ = true;
        // Listed once the row is in; the name rules' compared value is the
        // name itself, read already.
        if (rule.report != TList::None)
            (rule.report == TList::Collections ? result_.Collections : result_.Tiles)
                << (plan.compared == plan.name ? compared : remote.Value(plan.name)).toString();
    }

    // "UPDATE T SET ... WHERE K1 = ? AND K2 IS NULL" for a key with a null;
    // appends the key values.
    static QString NullKeyUpdateSql(const TPlan &plan, const QVariantList &key, QVariantList &values)
    {
        QStringList conditions;
        for (int i = 0; i < key.size(); ++i) {
            if (key[i].isNull()) {
                conditions << Quoted(plan.localKeys[i]) + QStringLiteral(" IS NULL");
            } else {
                conditions << Quoted(plan.localKeys[i]) + QStringLiteral(" = ?");
                values << key[i];
            }
        }
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
            .arg(plan.table, plan.assignments, conditions.join(QStringLiteral(" AND ")));
    }

    // An empty source clears the target.
    QVariant BlobContent(const QVariant &id)
    {
        const QByteArray content = id.isNull() ? QByteArray() : remote_.Connection().ReadBlob(id.value<TFirebirdBlobId>());
        return content.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(content);
    }

    TdmFDB &local_;
    TdmFDB &remote_;
    const TBaza::TProgress &progress_;
    TBaza::TUpdateInfo &result_;
    QString localConversion_;
    QString remoteConversion_;
    bool settingsChanged_ = false;
    int noDates_ = 0; // rows of the current table whose DATAMOD is no date
};

} // namespace

void TBaza::Progress(const QString &text, int stage, int percent) const
{
    if (OnProgress)
        OnProgress(text, stage, percent);
}

void TBaza::OpenLocalForUpdate()
{
    const QString message = QStringLiteral("Error connecting local DB '%1'").arg(Path);
    bool opened = false;
    try {
        opened = OpenDB(Path);
    } catch (const Exception &error) {
        throw EDBUpdateLocalException(error.Message());
    }
    if (!opened)
        throw EDBUpdateLocalException(message);
}

std::unique_ptr<TCommonDB> TBaza::OpenRemote() const
{
    std::unique_ptr<TCommonDB> remote = engines_->Create(TEngineKind::Firebird);
    Progress(QStringLiteral("connecting remote db '%1'...").arg(DbUri), 10, 0);
    const QString where = QStringLiteral("\nremoteDB->OpenDB(\"%1\")").arg(DbUri);
    try {
        if (remote && remote->OpenDB(DbUri))
            return remote;
    } catch (const Exception &error) {
        throw EDBUpdateRemoteException(error.Message() + where);
    }
    throw EDBUpdateRemoteException(QStringLiteral("The remote database did not open") + where);
}

namespace {

void (*updateStepHook)(TUpdateStep) = nullptr;

void StepReached(TUpdateStep step)
{
    if (updateStepHook)
        updateStepHook(step);
}

} // namespace

void SetUpdateStepHookForTests(void (*hook)(TUpdateStep step))
{
    updateStepHook = hook;
}

// INFO as the update left it, read in the update's own transaction just
// before its commit: so the base starts no transaction once the rows are
// committed. A failure to read it is the update's warning, not its failure.
std::optional<TBaza::TIdentity> TBaza::ReadIdentity(TUpdateInfo &result)
{
    try {
        StepReached(TUpdateStep::ReadingIdentity);
        if (Engine_->FInfo->Active())
            Engine_->FInfo->Refresh();
        else
            Engine_->FInfo->Open();
        return TIdentity{Engine_->GetInfo(QStringLiteral("PRODUCENT"), QString()),
                         Engine_->GetInfo(QStringLiteral("DATA"), QString()),
                         Engine_->GetInfo(QStringLiteral("IDBAZY"), QString())};
    } catch (const Exception &error) {
        AddWarning(result, QStringLiteral("The identity for %1 could not be read: %2").arg(SidecarIniPath(Path), error.Message()));
    }
    return std::nullopt;
}

// A sidecar that answers the identity (it holds IDBAZY) with other values
// than INFO's would have every scan take the base for what it no longer is.
bool TBaza::SidecarDisagrees(const TIdentity &identity) const
{
    const TProfileIni ini(SidecarIniPath(Path));
    const TSidecarIdentity held = ReadSidecarIdentity(ini);
    return !held.Id.isEmpty()
        && (held.Name != identity.producer || held.Date != identity.date || held.Id != identity.id);
}

// Before the commit, the sidecar stops answering the identity (its IDBAZY
// emptied), so a scan reads INFO instead until the regenerated sidecar is
// written: a process that dies between the commit and that write, or an
// identity that cannot be read, leaves no sidecar that tells the old
// identity of a base whose INFO is new.
void TBaza::MarkSidecarStale(TUpdateInfo &result)
{
    const QString iniPath = SidecarIniPath(Path);
    TProfileIni ini(iniPath);
    const TSidecarIdentity held = ReadSidecarIdentity(ini);
    if (held.Id.isEmpty())
        return;
    WriteSidecarIdentity(ini, held.Name, held.Date, QString());
    if (QString error; !SaveSidecarIni(ini, iniPath, error))
        AddWarning(result, QStringLiteral("The identity could not be written to %1: %2").arg(iniPath, error));
}

// The sidecar follows what the update brought into INFO, and notes the day
// of an update that changed the identity or the names. The rows are
// committed by then, so a failure here is the update's warning, not its
// failure.
void TBaza::RegenerateIni(const std::optional<TIdentity> &identity, bool noteDay, TUpdateInfo &result)
{
    const QString iniPath = SidecarIniPath(Path);
    if (identity) {
        TProfileIni ini(iniPath);
        WriteSidecarIdentity(ini, identity->producer, identity->date, identity->id);
        if (noteDay)
            ini.WriteString(QStringLiteral("UPDATE"), QStringLiteral("DATE"),
                            platform::Now().toString(QStringLiteral("yyyy-MM-dd")));
        if (QString error; !SaveSidecarIni(ini, iniPath, error))
            AddWarning(result, QStringLiteral("The identity could not be written to %1: %2").arg(iniPath, error));
    }
    Progress(QStringLiteral("update done."), 100, 100);
}

TBaza::TUpdateInfo TBaza::UpdateFromRemote()
{
    TUpdateInfo result;
    if (!Opened) {
        Progress(QStringLiteral("connecting local db '%1'...").arg(Path), 0, 0);
        OpenLocalForUpdate();
    }
    auto *local = dynamic_cast<TdmFDB *>(Engine_.get());
    if (!local)
        return result;
    std::unique_ptr<TCommonDB> remote = OpenRemote();
    auto *remoteBase = dynamic_cast<TdmFDB *>(remote.get());
    if (!remoteBase)
        throw EDBUpdateRemoteException(QStringLiteral("The remote database is no Firebird database"));
    TRemoteUpdate update(*local, *remoteBase, OnProgress, result);
    if (!update.SameConversion())
        throw EDBUpdateRemoteVersionException();
    // What the open base did before (its schema steps, say) is its own work,
    // which a failed update must not take back: the update starts a
    // transaction of its own.
    local->Commit();
    // Half an update would leave names without their tiles or prices without
    // their names; the whole call is one transaction.
    bool changed = false;
    bool regenerate = false;
    std::optional<TIdentity> identity;
    try {
        update.Run();
        changed = update.SettingsChanged() || !result.Collections.isEmpty() || !result.Tiles.isEmpty();
        identity = ReadIdentity(result);
        regenerate = changed || (identity && SidecarDisagrees(*identity));
        if (regenerate) {
            Progress(QStringLiteral("ini regeneration"), 90, 100);
            MarkSidecarStale(result);
        }
        local->Commit();
    } catch (...) {
        try {
            local->Rollback();
        } catch (const Exception &error) {
            TraceUpdate(__LINE__, QStringLiteral("Rollback failed: %1").arg(error.Message()));
        }
        throw;
    }
    StepReached(TUpdateStep::Committed);
    if (regenerate)
        RegenerateIni(identity, changed, result);
    return result;
}
