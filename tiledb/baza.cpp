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
