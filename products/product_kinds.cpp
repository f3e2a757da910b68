/*
 * Decides which product kinds a folder holds from file existence and the tile module's version
 * alone. KindsInFolder computes the shared facts once, then adds each kind whose own executable
 * and module test pass. Nothing is built here; discovery uses the result to choose table rows.
 */
#include "products/product_kinds.h"

#include "products/module_files.h"
#include "products/product_file.h"

using namespace products;

namespace {

bool AnyExists(const QString &folder, const QStringList &files)
{
    for (const QString &file : files) {
        if (FileExists(folder, file))
            return true;
    }
    return false;
}

bool IsSecondGeneration(const QString &folder)
{
    TFileVersion version;
    return ReadModuleVersion(version, folder, TileModuleFile) && version.Major >= 2;
}

} // namespace

TProductKinds KindsInFolder(const QString &folder, const QString &editionFolder)
{
    const bool second = IsSecondGeneration(folder);
    const bool kitchenModules = AnyExists(folder, KitchenModuleFiles);
    const bool tileModules = AnyExists(folder, TileModuleFiles);
    const bool kitchen = kitchenModules && FileExists(folder, VantorExeFile);
    const bool tiles = tileModules && (FileExists(folder, LumioExeFile) || FileExists(folder, KorvellExeFile));
    const bool kitchen3 = AnyExists(editionFolder, KitchenModuleFiles);

    TProductKinds kinds;
    const auto add = [&kinds](EProductKind kind, bool held) {
        if (held)
            kinds.Add(kind);
    };
    add(EProductKind::LumioPro, kitchenModules && FileExists(folder, LumioProExeFile));
    add(EProductKind::LumioPro3, kitchen3 && FileExists(editionFolder, LumioPro3ExeFile));
    // Vantor and Vantor6, like Lumio and Lumio2, split on second, so a folder holds at most one
    // kind of each pair.
    add(EProductKind::Vantor, kitchen && !second);
    add(EProductKind::Vantor6, kitchen && second);
    add(EProductKind::Vantor7, kitchen3 && FileExists(editionFolder, Vantor3ExeFile));
    add(EProductKind::Lumio2, tiles && second);
    add(EProductKind::Lumio3, AnyExists(editionFolder, TileModuleFiles) && FileExists(editionFolder, Lumio3ExeFile));
    add(EProductKind::Lumio, tiles && !second);
    add(EProductKind::Ferrin, AnyExists(folder, AddOnModuleFiles) && FileExists(folder, FerrinExeFile));
    return kinds;
}
