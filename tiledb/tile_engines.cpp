/*
 * Maps a database file's extension to an engine kind and builds the engines for tile and grout
 * databases. Firebird-based engines get the factory's shared settings and language source. Create
 * is virtual, so a derived factory can supply other engines.
 */
#include "tiledb/tile_engines.h"

#include "tiledb/dm_ado.h"
#include "tiledb/dm_cds.h"
#include "tiledb/dm_fdb.h"
#include "tiledb/dm_fugi.h"
#include "tiledb/sidecar_ini.h"


TEngineKind EngineKindOf(const QString &path)
{
    static const struct {
        const char *extension;
        TEngineKind kind;
    } kinds[] = {
        {".mdb", TEngineKind::Access},
        {".fdb", TEngineKind::Firebird},
        {".ini", TEngineKind::ServerIni},
        {".xdb", TEngineKind::ClientDataSet},
        {".cdb", TEngineKind::ClientDataSet},
    };
    const QString extension = FileExtension(path);
    for (const auto &entry : kinds) {
        if (extension.compare(QLatin1String(entry.extension), Qt::CaseInsensitive) == 0)
            return entry.kind;
    }
    return TEngineKind::None;
}

TTileEngineFactory::TTileEngineFactory(TFirebirdSettings settings, LanguageSource language)
    : settings_(std::move(settings)), language_(language ? std::move(language) : LanguageSource(UserLanguageNumber))
{
}

std::unique_ptr<TCommonDB> TTileEngineFactory::Create(TEngineKind kind) const
{
    switch (kind) {
    case TEngineKind::Firebird:
    case TEngineKind::ServerIni:
        // Both .fdb files and server .ini files use the Firebird engine; the Access and client
        // data set engines get no settings.
        return std::make_unique<TdmFDB>(settings_, language_);
    case TEngineKind::Access:
        return std::make_unique<TdmADO>();
    case TEngineKind::ClientDataSet:
        return std::make_unique<TdmCDS>();
    case TEngineKind::None:
        break;
    }
    return nullptr;
}

std::unique_ptr<TdmFugi> TTileEngineFactory::CreateGrout(const QString &path) const
{
    return std::make_unique<TdmFugi>(path, settings_, language_);
}
