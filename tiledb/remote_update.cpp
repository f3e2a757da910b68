// The update of a local Firebird tile base from the remote base the update
// server names, table by table and row by row.
#include "tiledb/baza.h"

#include "tiledb/dm_fdb.h"
#include "tiledb/sidecar_ini.h"

#include "environment/profile_ini.h"
#include "platform/clock.h"
#include "platform/debug_trace.h"

#include <QDateTime>

namespace {

void Trace(int line, const QString &text)
{
    DebugTrace("model\\class_baza", line, text);
}

// Texts equal when only the letters A to Z differ in case, as the database
// tools compared them; other letters must match exactly.
bool SameTextAZ(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - u'a' + u'A');
        if (x != y)
            return false;
    }
    return true;
}

// The calendar day of a DATAMOD value; a missing one is day 0, 30 December
// 1899, before every real date.
QDate DayOf(const QVariant &value)
{
    const QDateTime moment = value.toDateTime();
    return value.isNull() || !moment.isValid() ? QDate(1899, 12, 30) : moment.date();
}

enum class TRule {
    Info,             // rewrite when WARTOSC differs
    Keep,             // never rewrite
    NameIfSameConversion, // rewrite when NAZWA differs and both bases were converted alike
    NewerDay,         // rewrite when DATAMOD is of a later day
    Name,             // rewrite when NAZWA differs
    Always,
};

enum class TList { None, Collections, Tiles };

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
    // than any local one; times of day do not count.
    bool GatePasses(const QString &table)
    {
        const QString sql = QStringLiteral("SELECT MAX(DATAMOD) AS TEST FROM ") + table;
        const QDate localDay = DayOf(local_.OpenQuery(sql)->FieldValue(QStringLiteral("TEST")));
        const QDate remoteDay = DayOf(remote_.OpenQuery(sql)->FieldValue(QStringLiteral("TEST")));
        return localDay < remoteDay;
    }

    int RemoteCount(const QString &table)
    {
        return remote_.OpenQuery(QStringLiteral("SELECT COUNT(*) AS CNT FROM ") + table)
            ->FieldValue(QStringLiteral("CNT"))
            .toInt();
    }

    void Walk(const TTableRule &rule)
    {
        const QString table = QLatin1String(rule.table);
        // The rule's key columns find a row to rewrite, whether or not the
        // schema declares them as the table's key.
        TCommonDB::TTable remote = remote_.OpenTable(table, rule.keys);
        TCommonDB::TTable local = local_.OpenTable(table, rule.keys);
        if (!remote || !local)
            throw EDatabaseError(QStringLiteral("The table %1 cannot be opened").arg(table));
        const int count = RemoteCount(table);
        const QList<TFieldPair> fields = SharedFields(*remote.dataSet, *local.dataSet);
        for (remote->First(); !remote->Eof(); remote->Next()) {
            if (rule.rule == TRule::Info && SameTextAZ(remote->FieldText(QStringLiteral("KLUCZ")), kConvertDate))
                continue;
            if (progress_ && count > 0)
                progress_(table, rule.stage, remote->RecNo() * 100 / count);
            QVariantList key;
            for (const QString &field : rule.keys)
                key << remote->FieldValue(field);
            if (local->Locate(rule.keys, key, false)) {
                if (!Rewrites(rule.rule, *remote.dataSet, *local.dataSet))
                    continue;
                local->Edit();
            } else {
                local->Append();
            }
            Write(rule, fields, *remote.dataSet, *local.dataSet);
        }
    }

    bool Rewrites(TRule rule, TDataSet &remote, TDataSet &local) const
    {
        switch (rule) {
        case TRule::Info:
            return !SameTextAZ(remote.FieldText(QStringLiteral("WARTOSC")), local.FieldText(QStringLiteral("WARTOSC")));
        case TRule::Keep:
            return false;
        case TRule::NameIfSameConversion:
            return localConversion_ == remoteConversion_ && !SameTextAZ(remote.FieldText(kName), local.FieldText(kName));
        case TRule::NewerDay:
            return DayOf(remote.FieldValue(kDateModified)) > DayOf(local.FieldValue(kDateModified));
        case TRule::Name:
            return !SameTextAZ(remote.FieldText(kName), local.FieldText(kName));
        case TRule::Always:
            return true;
        }
        return false;
    }

    struct TFieldPair {
        QString name;
        bool blob = false;
    };

    // The remote columns the local table has too, under the local name;
    // columns on one side only are left alone.
    static QList<TFieldPair> SharedFields(const TDataSet &remote, const TDataSet &local)
    {
        const QStringList localNames = local.FieldNames();
        QList<TFieldPair> fields;
        for (const QString &name : remote.FieldNames()) {
            for (const QString &localName : localNames) {
                if (localName.compare(name, Qt::CaseInsensitive) == 0) {
                    fields.append({localName, remote.IsBlobField(name) && local.IsBlobField(localName)});
                    break;
                }
            }
        }
        return fields;
    }

    void Write(const TTableRule &rule, const QList<TFieldPair> &fields, TDataSet &remote, TDataSet &local)
    {
        for (const TFieldPair &field : fields) {
            if (field.blob)
                CopyBlobField(remote, local, field.name);
            else
                local.SetFieldValue(field.name, remote.FieldValue(field.name));
        }
        if (rule.report == TList::Collections)
            result_.Collections << remote.FieldText(kName);
        else if (rule.report == TList::Tiles)
            result_.Tiles << remote.FieldText(kName);
        try {
            local.Post();
            if (rule.rule == TRule::Info)
                settingsChanged_ = true;
        } catch (const EDatabaseLockConflict &) {
            // A row another attachment holds (a design program at work) is
            // no fault of the row: the update stops and is taken back whole,
            // to run again later, rather than leave the row behind.
            local.Cancel();
            throw;
        } catch (const Exception &error) {
            local.Cancel();
            Trace(__LINE__, QStringLiteral("Table %1 post failed with Exception %2")
                                .arg(QLatin1String(rule.table), error.Message()));
        }
    }

    // An empty source clears the target.
    static void CopyBlobField(TDataSet &source, TDataSet &target, const QString &name)
    {
        const QByteArray content = source.FieldValue(name).toByteArray();
        target.SetFieldValue(name, content.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(content));
    }

    TdmFDB &local_;
    TdmFDB &remote_;
    const TBaza::TProgress &progress_;
    TBaza::TUpdateInfo &result_;
    QString localConversion_;
    QString remoteConversion_;
    bool settingsChanged_ = false;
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

// The sidecar follows what the update brought into INFO, and notes the day.
// The rows are committed by then, so a failure here is the update's warning,
// not its failure.
void TBaza::RegenerateIni(TUpdateInfo &result)
{
    Progress(QStringLiteral("ini regeneration"), 90, 100);
    const QString iniPath = SidecarIniPath(Path);
    try {
        if (Engine_->FInfo->Active())
            Engine_->FInfo->Refresh();
        else
            Engine_->FInfo->Open();
        TProfileIni ini(iniPath);
        WriteSidecarIdentity(ini, Engine_->GetInfo(QStringLiteral("PRODUCENT"), QString()),
                             Engine_->GetInfo(QStringLiteral("DATA"), QString()),
                             Engine_->GetInfo(QStringLiteral("IDBAZY"), QString()));
        ini.WriteString(QStringLiteral("UPDATE"), QStringLiteral("DATE"),
                        platform::Now().toString(QStringLiteral("yyyy-MM-dd")));
        if (!ini.Save(iniPath))
            result.Warnings << QStringLiteral("The identity could not be written to %1").arg(iniPath);
    } catch (const Exception &error) {
        result.Warnings << QStringLiteral("The identity for %1 could not be read: %2").arg(iniPath, error.Message());
    }
    for (const QString &warning : result.Warnings)
        Trace(__LINE__, warning);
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
    try {
        update.Run();
        local->Commit();
    } catch (...) {
        try {
            local->Rollback();
        } catch (const Exception &error) {
            Trace(__LINE__, QStringLiteral("Rollback failed: %1").arg(error.Message()));
        }
        throw;
    }
    if (update.SettingsChanged() || !result.Collections.isEmpty() || !result.Tiles.isEmpty())
        RegenerateIni(result);
    return result;
}
