// One tile database (TBaza): its identity from the sidecar ini (found in any letter case;
// sidecar_ini, which also saves it for the tile and grout bases through the confined folder of
// the database's folder, so a link at its name is replaced, never written through) or its INFO
// table, its opening, and (remote_update.cpp) its update from a remote Firebird base. The update
// runs in one transaction of its own (what the open base did before is committed first): an error
// takes back every row of the call and nothing else, so a base never holds names without their
// tiles. A row is found and rewritten by its table's key columns in the update's rules (KLUCZ with
// LANG_ID, PLYTKA_ID with LANG_ID, ...), not by the schema's primary key, which older bases lack.
// The remote rows go by forward-only, one cursor per table, pictures copied by the blob ids the
// cursor brings; of the local table only the keys (each with the one value its rule compares) are
// held in memory, and the table's INSERT and UPDATE are each prepared once, so memory stays flat as
// the bases grow (bench_tile_update measures it). Only columns both tables have are written, their
// names quoted. A row that cannot be written (a NULL key, a name too long, a price that is no
// number) fails the update, naming the table, the key and the reason, and takes it back whole:
// committed without it, a base would keep a tile's name without its price, and the date gates would
// never bring the row back. A DATAMOD that is no date leaves its table (at the gate) or its row as
// it was, with a warning. What fails after the commit (the sidecar ini) is returned as a warning:
// the update stands. The sidecar's IDBAZY is emptied before the commit and the identity written
// after it, so a process that dies in between, or an identity that cannot be read, leaves a sidecar
// that sends the next scan to INFO; an update also rewrites a sidecar that tells other values than
// INFO, though no row changed. The transaction is read-committed, record-version, no-wait: a row another
// connection holds (a design program at work) fails the update at once with "Lock conflict" and
// takes the update back whole, so it runs again later instead of waiting or leaving that row
// behind; rows other connections commit meanwhile are seen.
#include "tiledb/baza.h"

#include "tiledb/sidecar_ini.h"

#include "environment/profile_ini.h"
#include "platform/debug_trace.h"

#include <QFileInfo>

namespace {

void Trace(int line, const QString &text)
{
    DebugTrace("model\\class_baza", line, text);
}

int NumberOr(const QString &text, int fallback)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number : fallback;
}

} // namespace

TBaza::TBaza(std::shared_ptr<const TTileEngineFactory> engines) : engines_(std::move(engines))
{
}

TBaza::~TBaza()
{
    ReleaseEngine();
}

void TBaza::ReleaseEngine()
{
    Images_ = {};
    Engine_.reset();
}

TBaza::TDBInfo TBaza::GetDBInfo(const QString &path)
{
    if (!path.isEmpty())
        Path = path;
    TDBInfo info;
    if (EngineKindOf(Path) == TEngineKind::None)
        return info;
    const QString iniPath = SidecarIniPath(Path);
    TProfileIni ini(iniPath);
    if (QFileInfo::exists(iniPath)) {
        info = ReadSidecarIdentity(ini);
        if (!info.Url.isEmpty())
            Url = info.Url;
        if (!info.Id.isEmpty())
            return info;
    }
    if (!Engine_ && !OpenDB(Path))
        return info;
    info.Name = GetInfo(QStringLiteral("PRODUCENT"), QString());
    info.Date = GetInfo(QStringLiteral("DATA"), QString());
    info.Id = GetInfo(QStringLiteral("IDBAZY"), QString());
    WriteSidecarIdentity(ini, info.Name, info.Date, info.Id);
    if (QString error; !SaveSidecarIni(ini, iniPath, error))
        Trace(__LINE__, QStringLiteral("The identity could not be written to %1: %2").arg(iniPath, error));
    return info;
}

bool TBaza::OpenDB(const QString &path)
{
    if (Opened)
        return true;
    if (!path.isEmpty())
        Path = path;
    ReleaseEngine();
    const TEngineKind kind = EngineKindOf(Path);
    if (kind == TEngineKind::None || (kind == TEngineKind::ServerIni && Url.isEmpty()))
        return false;
    Engine_ = engines_->Create(kind);
    if (!Engine_)
        return false;
    if (!Engine_->OpenDB(kind == TEngineKind::ServerIni ? Url : Path)) {
        Opened = false;
        return false;
    }
    Engine_->UpgradeSchema();
    QStringList tables;
    Engine_->GetTableNames(tables, false);
    if (tables.contains(QStringLiteral("RODZAJE"), Qt::CaseInsensitive))
        Engine_->GetKinds(Kinds);
    if (tables.contains(QStringLiteral("IMAGES"), Qt::CaseInsensitive))
        Images_ = Engine_->OpenTable(QStringLiteral("IMAGES"));
    Opened = true;
    return true;
}

void TBaza::CloseDB()
{
    if (!Engine_)
        return;
    Images_ = {};
    Engine_->CloseDB();
    Opened = false;
}

QString TBaza::GetInfo(const QString &key, const QString &defaultValue)
{
    if (!Engine_ && !OpenDB(Path))
        throw Exception(QStringLiteral("Could not connect to DB"));
    return Engine_->GetInfo(key, defaultValue);
}

int TBaza::GetDatabaseID()
{
    const int id = NumberOr(GetDBInfo().Id, 0);
    if (id != 0)
        return id;
    return NumberOr(GetInfo(QStringLiteral("IDBAZY"), QString()), -1);
}
