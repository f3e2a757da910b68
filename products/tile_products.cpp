/*
 * Defines the tile product's three generations. Each constructor hands its folder and program key
 * to its generation's base class. AfterConstruction then checks the module files, and the first
 * two generations call RejectProduct on failure while the third only logs it. Only the first
 * generation goes on to scan for its producers' price databases. All three display names share one
 * user text, with a generation suffix for the later two.
 */
#include "products/tile_products.h"

#include "environment/folder_scan.h"
#include "platform/safe_path.h"
#include "products/module_files.h"
#include "products/version_detection.h"

using namespace products;

namespace {

// An index into ProductText.
constexpr int kTileName = 70;  // user text of the product name

const QString kLumioNotFound = QStringLiteral("ZORVLumio -> File not found.");

// TileName(true, " 2") gives the product text followed by " 2"; with false it gives the plain
// text.
QString TileName(bool withGeneration, const char *generation)
{
    return ProductText(kTileName) + (withGeneration ? QString::fromLatin1(generation) : QString());
}

} // namespace

TZorvLumio::TZorvLumio(const QString &productFolder) : TAplikacja(productFolder, QStringLiteral("zorvlumio")) {}

void TZorvLumio::AfterConstruction()
{
    // Unlike the second generation, this check passes true for the fourth argument.
    if (!RecogniseModules(ProductFolder, TileModuleFiles, kTileTileModuleIndex, true, WersjaKafli))
        RejectProduct<Exception>(TileCheckFailure(QStringLiteral("TZorvLumio")), kLumioNotFound);
    ReadDatabases();
}

int TZorvLumio::ReadDatabases()
{
    // The folder and its direct sub-folders, nothing deeper.
    constexpr uint32_t kDatabaseDepth = 2;
    // The "plytki" folder is matched ignoring letter case. Without it nothing is added, and the
    // current list size is returned.
    const auto folder = platform::ResolveCaseInsensitive(ProductFolder, QStringLiteral("plytki"));
    if (folder) {
        TSkanujKatalog scanner;
        scanner.Mask = QStringLiteral("*.ini");
        scanner.StopAtFirst = false;
        scanner.MaxDepth = kDatabaseDepth;
        scanner.ScanFolder(*folder);
        // Each ini file found is appended as one descriptor built from its folder and full path.
        for (const TMySearchRec &file : scanner.Files)
            LocalDatabases.emplace_back(file.Dir, file.GetFullPath());
    }
    return int(LocalDatabases.size());
}

// The flag is ignored, so the first generation never shows a suffix.
QString TZorvLumio::GetDisplayName(bool) const
{
    return ProductText(kTileName);
}

QString TZorvLumio::GetExeName() const
{
    return LumioExeFile;
}

TZorvLumio2::TZorvLumio2(const QString &productFolder) : TAplikacja2(productFolder, QStringLiteral("zorvlumio")) {}

void TZorvLumio2::AfterConstruction()
{
    if (!RecogniseModules(ProductFolder, TileModuleFiles, kTileTileModuleIndex, false, WersjaKafli))
        RejectProduct<Exception>(KitchenCheckFailure(QStringLiteral("TZorvLumio2")), kLumioNotFound);
}

QString TZorvLumio2::GetDisplayName(bool withGeneration) const
{
    return TileName(withGeneration, " 2");
}

QString TZorvLumio2::GetExeName() const
{
    return LumioExeFile;
}

TZorvLumio3::TZorvLumio3(const QString &productFolder, const QString &editionName)
    : TAplikacja3(productFolder, editionName, QStringLiteral("zorvlumio3"))
{
}

void TZorvLumio3::AfterConstruction()
{
    // The third generation checks its edition folder rather than the product folder, and it logs a
    // failure instead of calling RejectProduct.
    if (!RecogniseTileModule(EditionFolder, WersjaKafli))
        LogProductCheck(EditionCheckFailure(QStringLiteral("TZorvLumio3")));
}

QString TZorvLumio3::GetDisplayName(bool withGeneration) const
{
    return TileName(withGeneration, " 3");
}

QString TZorvLumio3::GetExeName() const
{
    return Lumio3ExeFile;
}
