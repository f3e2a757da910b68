#pragma once

#include <QString>
#include <QStringList>

// The file names by which the installed products are recognised: the module
// lists whose versions tell that a product is present, and the executables.
// All product code takes the names from here.
namespace products {

// The tile module: every product carries it and its version is the product's
// tile version.
extern const QString TileModuleFile;

// Modules of the kitchen product, sixteen names; the fifth is the tile module.
extern const QStringList KitchenModuleFiles;
inline constexpr int kKitchenTileModuleIndex = 4;

// Modules of the tile product: the tile module, two wall modules and the tile
// program's two executables.
extern const QStringList TileModuleFiles;
inline constexpr int kTileTileModuleIndex = 0;

// The add-ons module of the interiors product.
extern const QStringList AddOnModuleFiles;

// The edition folder of the third generation when the server names no other.
extern const QString DefaultEditionFolder;

// The products' executables. The generations differ only in letter case,
// which the file system of the products does not tell apart; the third
// generation keeps its executables in its edition folder.
extern const QString VantorExeFile;
extern const QString LumioExeFile;
extern const QString LumioProExeFile;
extern const QString FerrinExeFile;
extern const QString Vantor3ExeFile;
extern const QString Lumio3ExeFile;
extern const QString LumioPro3ExeFile;
// The tile program of the Korvell line, which also marks a tile product.
extern const QString KorvellExeFile;

} // namespace products
