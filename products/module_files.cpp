/*
 * Defines the recognition name tables declared in the header.
 */
#include "products/module_files.h"

namespace products {

// Must stay above the lists that copy it, because objects defined in one file are initialised in
// the order they appear.
const QString TileModuleFile = QStringLiteral("pavix.dll");

// pavix.dll must stay fifth, where kKitchenTileModuleIndex points; reordering the list means
// changing that constant.
const QStringList KitchenModuleFiles = {
    QStringLiteral("vantorcore.dll"),  QStringLiteral("vantorcad.dll"),    QStringLiteral("vantorgui.dll"),
    QStringLiteral("vantorrender.dll"), TileModuleFile,                     QStringLiteral("vantorbase.dll"),
    QStringLiteral("vantordb.dll"),    QStringLiteral("vantorprice.dll"),  QStringLiteral("vantorview.dll"),
    QStringLiteral("vantorprint.dll"), QStringLiteral("vantorexport.dll"), QStringLiteral("vantorimport.dll"),
    QStringLiteral("vantorlib.dll"),   QStringLiteral("vantortex.dll"),    QStringLiteral("vantorlight.dll"),
    QStringLiteral("vantorhelp.dll"),
};

const QString VantorExeFile = QStringLiteral("ZorvVantor.exe");
const QString LumioExeFile = QStringLiteral("ZorvLumio.exe");
const QString LumioProExeFile = QStringLiteral("ZorvLumioPro.exe");
const QString FerrinExeFile = QStringLiteral("ZorvNothing.exe");
const QString Vantor3ExeFile = QStringLiteral("ZORVVantor.exe");
const QString Lumio3ExeFile = QStringLiteral("ZORVLumio.exe");
const QString LumioPro3ExeFile = QStringLiteral("ZORVLumioPro.exe");
const QString KorvellExeFile = QStringLiteral("zorvlumio_korvell.exe");

// The tile module leads, matching kTileTileModuleIndex; the last two entries are the tile
// program's executables.
const QStringList TileModuleFiles = {
    TileModuleFile, QStringLiteral("murix.dll"), QStringLiteral("murixview.dll"), QStringLiteral("zorvlumio.exe"),
    KorvellExeFile,
};

const QStringList AddOnModuleFiles = {QStringLiteral("ferrinadd.dll")};

const QString DefaultEditionFolder = QStringLiteral("V3_I6x86");

} // namespace products
