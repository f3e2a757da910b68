// The update of a local Firebird tile base from the remote base the update
// server names, table by table and row by row.
#include "tiledb/baza.h"

#include "tiledb/dm_fdb.h"
#include "tiledb/ordered_local_rows.h"
#include "tiledb/row_key_index.h"
#include "tiledb/row_rules.h"
#include "tiledb/sidecar_ini.h"
#include "tiledb/table_plan.h"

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

// How a remote row is written: as a new row, over the local row of its key,
// or over it when there is one and as a new row when not (the engine finds it).
enum class TWrite { Insert, Update, Upsert };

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
        TLocalLatest latest;
        if (GatePasses(QStringLiteral("IMAGES"), latest))
            Walk(images, &latest);
        if (GatePasses(QStringLiteral("PLYTKI"), latest)) {
            Walk(tiles, &latest);
            Walk(tileNames);
            Walk(prices);
        }
    }

    bool SettingsChanged() const { return settingsChanged_; }

private:
    // What the gate read of a local table besides its latest DATAMOD: the
    // largest value of the primary key's first column, where that is a
    // whole number (none in an empty table).
    struct TLocalLatest {
        QVariant dateModified;
        std::optional<qint64> firstKey;
    };

    // A table is walked only when the remote base holds a row of a later day
    // than any local one; times of day do not count. A remote latest DATAMOD
    // that is no date fails the update: passed over, the table would stay
    // behind while INFO's DATA moved on to the remote base's, so no later
    // run would try it again. A local one that is no date counts as day 0:
    // the table is walked and its rows compared one by one.
    bool GatePasses(const QString &table, TLocalLatest &latest)
    {
        const QString sql = QStringLiteral("SELECT MAX(DATAMOD) AS TEST FROM ") + table;
        // The same scan finds the local key's largest first column, which
        // tells a row newer than every local one whether it is new.
        const QStringList localKey = local_.Connection().PrimaryKey(table);
        const auto localRow = local_.Connection().Select(
            localKey.isEmpty() ? sql
                               : QStringLiteral("SELECT MAX(DATAMOD) AS TEST, MAX(%1) AS LASTKEY FROM %2")
                                     .arg(Quoted(localKey.first()), table));
        localRow->Fetch();
        const QVariant local = localRow->Value(0);
        latest.dateModified = local;
        latest.firstKey = localKey.isEmpty() ? std::nullopt : localRow->WholeNumber(1);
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
    // with statements prepared once for the table. `latest` is what the
    // table's gate read of the local table, where it has one.
    void Walk(const TTableRule &rule, const TLocalLatest *latest = nullptr)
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
        // Opened at the first remote row that needs its local row, so a table
        // whose rows are all newer than the local ones reads none of these.
        std::optional<TOrderedLocalRows> ordered;
        bool merging = order.has_value();
        TKeyIndex localKeys(false);
        if (!order && !upsert)
            localKeys = LocalKeys(plan, rule.rule);
        // The remote columns of the primary key, in its order.
        std::vector<int> mergeKey;
        if (order) {
            for (const int column : *order)
                mergeKey.push_back(plan.keys[column]);
        }
        const TNewerRows newer = NewerRows(rule, plan, local, mergeKey, latest);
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
                if (!merging)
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
            if (const std::optional<TWrite> write = newer.Write(remote, compared)) {
                Write(rule, plan, remote, compared, *write, statements);
                continue;
            }
            std::optional<std::string_view> found;
            std::optional<QVariant> foundInRow;
            if (merging && !ordered) {
                const bool withCompared = plan.compared >= 0;
                ordered.emplace(local_.Connection().Select(
                                    QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                        .arg(NameList(withCompared ? localKey + QStringList{plan.comparedName} : localKey),
                                             table, NameList(localKey))),
                                mergeKey, withCompared, table);
            }
            const std::optional<bool> atLocal = ordered ? ordered->Seek(remote) : std::nullopt;
            if (ordered && !atLocal) {
                // From here on the remote rows are not in their key's order:
                // the rest, whose keys no row before them holds (the remote
                // key is unique), look their local row up in the local
                // table as it now stands.
                ordered.reset();
                merging = false;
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

    // A remote row of a later day than every local row is rewritten where
    // its key has a local row (whose day is no later than the latest), so
    // its local row need not be read: it goes by UPDATE OR INSERT, or by
    // INSERT where its key lies beyond every local one. This holds where the
    // local key is the table's primary key of whole numbers (one row a key,
    // none null) and the local DATAMOD a DATE or a TIMESTAMP (no value that
    // is no date; a null is day 0, so the latest counts as day 0 at least).
    struct TNewerRows {
        bool used = false;
        QDate latestDay;
        std::optional<qint64> lastFirstKey;
        int firstKey = -1; // remote column of the primary key's first column
        std::optional<TWrite> Write(const TFirebirdStatement &remote, const QVariant &compared) const
        {
            if (!used || IsNoDate(compared) || DayOf(compared) <= latestDay)
                return std::nullopt;
            const std::optional<qint64> first = remote.WholeNumber(firstKey);
            return first && (!lastFirstKey || *first > *lastFirstKey) ? TWrite::Insert : TWrite::Upsert;
        }
    };

    static TNewerRows NewerRows(const TTableRule &rule, const TPlan &plan, const TFirebirdStatement &local,
                                const std::vector<int> &mergeKey, const TLocalLatest *latest)
    {
        TNewerRows newer;
        const int localCompared = ColumnOf(local.Columns(), plan.comparedName);
        newer.used = !mergeKey.empty() && latest && rule.rule == TRule::NewerDay && plan.compared >= 0 && localCompared >= 0
                  && local.Columns()[localCompared].date;
        if (newer.used) {
            newer.latestDay = std::max(DayOf(latest->dateModified), DayOf(QVariant()));
            newer.lastFirstKey = latest->firstKey;
            newer.firstKey = mergeKey.front();
        }
        return newer;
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
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(kNameColumn));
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
