#pragma once

#include "tiledb/common_db.h"
#include "tiledb/firebird_settings.h"

#include <functional>
#include <memory>

class TdmFugi;

// Which engine a tile database file needs, by its extension (any letter
// case): ".mdb" Access, ".fdb" Firebird, ".ini" a Firebird database on a
// server that the ini names, ".xdb" and ".cdb" a client data set.
enum class TEngineKind { None, Access, Firebird, ServerIni, ClientDataSet };

TEngineKind EngineKindOf(const QString &path);

// Makes the engines of the tile and grout databases of one product, all with
// the same Firebird accounts and user language.
class TTileEngineFactory {
public:
    using LanguageSource = std::function<int()>;

    explicit TTileEngineFactory(TFirebirdSettings settings = TFirebirdSettings::Load(),
                                LanguageSource language = nullptr);
    virtual ~TTileEngineFactory() = default;

    // A closed engine of the kind; null for TEngineKind::None.
    virtual std::unique_ptr<TCommonDB> Create(TEngineKind kind) const;
    std::unique_ptr<TdmFugi> CreateGrout(const QString &path) const;

private:
    TFirebirdSettings settings_;
    LanguageSource language_;
};
