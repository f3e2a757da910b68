#include "products/aplikacja2.h"

#include "connection/ruv_dm.h"
#include "environment/folder_text.h"
#include "platform/debug_trace.h"
#include "platform/registry.h"
#include "products/module_files.h"
#include "environment/my_setup.h"
#include "tiledb/db_paths.h"
#include "tiledb/tile_discovery.h"

namespace {

QString RegisteredTileFolder()
{
    QStringList folders;
    try {
        if (GetDBPaths(folders, kDbPathsTiles) > 0)
            return WithTrailingDelimiter(folders.last());
    } catch (const ERegistryException &error) {
        // A registry value of the wrong type must not cost the product its
        // place in the list; the product's own tile folder serves instead.
        DebugTrace("class_aplikacja", __LINE__, error.Message());
    }
    return QStringLiteral("plytki/");
}

} // namespace

TAplikacja2::TAplikacja2(const QString &productFolder, const QString &sectionName)
    : TAplikacja(productFolder, sectionName), TileFolder(RegisteredTileFolder())
{
}

TAplikacja2::~TAplikacja2() = default;

TDM *TAplikacja2::TileDatabases()
{
    if (Setup.SkipDatabases == 0 && !tileDatabases_)
        ReadDatabases();
    return tileDatabases_.get();
}

// Nothing of the scan may cost the product its update: a failure counts as
// no databases.
int TAplikacja2::ReadDatabases()
{
    if (Setup.SkipDatabases != 0)
        return 0;
    if (!tileDatabases_) {
        if (!TileEngines)
            TileEngines = std::make_shared<TTileEngineFactory>();
        tileDatabases_ = std::make_unique<TDM>(TileEngines);
        tileDatabases_->ProgramDir = ProductFolder;
    }
    TDM &databases = *tileDatabases_;
    const qsizetype damagedBefore = databases.Damaged.size();
    int count = 0;
    try {
        count = databases.ScanDatabases();
    } catch (const std::exception &error) {
        DebugTrace("datamodule", __LINE__, QString::fromUtf8(error.what()));
    }
    for (qsizetype i = damagedBefore; RuvDM && i < databases.Damaged.size(); ++i)
        RuvDM->Log(QStringLiteral("Tile database left out: ") + databases.Damaged[i]);
    return count;
}

bool TAplikacja2::IsUpdatedEdition() const
{
    return Edition;
}

QString TAplikacja2::GetEditionDir() const
{
    return Edition ? products::DefaultEditionFolder : QString();
}
