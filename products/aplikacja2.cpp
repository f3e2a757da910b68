#include "products/aplikacja2.h"

#include "environment/folder_text.h"
#include "platform/debug_trace.h"
#include "platform/registry.h"
#include "products/module_files.h"
#include "tiledb/db_paths.h"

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

bool TAplikacja2::IsUpdatedEdition() const
{
    return Edition;
}

QString TAplikacja2::GetEditionDir() const
{
    return Edition ? products::DefaultEditionFolder : QString();
}
