/*
 * Implements the kitchen generations and their PRO editions. The first two reject the product when
 * the kitchen modules in the product folder are not recognised; the third only logs, checking the
 * tile module in its edition folder. Names are user texts with an optional generation suffix, and
 * each PRO edition reuses its kitchen generation's constructor and check.
 */
#include "products/kitchen_products.h"

#include "products/module_files.h"
#include "products/version_detection.h"

using namespace products;

namespace {

// User texts of the product names.
constexpr int kKitchenName = 69;
constexpr int kTileName = 70;

const QString kVantorNotFound = QStringLiteral("ZORVVantor -> File not found.");

// Example: withGeneration and " 6" give text 69 followed by " 6"; without withGeneration, text 69
// alone.
QString KitchenName(bool withGeneration, const char *generation)
{
    return ProductText(kKitchenName) + (withGeneration ? QString::fromLatin1(generation) : QString());
}

// Example: " 3" gives text 70 + " PRO 3", or text 70 + " PRO" without the generation.
QString ProName(bool withGeneration, const char *generation)
{
    return ProductText(kTileName) + QStringLiteral(" PRO")
        + (withGeneration ? QString::fromLatin1(generation) : QString());
}

void RecogniseKitchen(const QString &folder, TFileVersion &wersjaKafli, const QString &className)
{
    // Index 4 points at the tile module inside the kitchen list; both early generations share this
    // check and its message.
    if (!RecogniseModules(folder, KitchenModuleFiles, kKitchenTileModuleIndex, false, wersjaKafli))
        RejectProduct<EAbort>(KitchenCheckFailure(className), kVantorNotFound);
}

} // namespace

TZorvVantor::TZorvVantor(const QString &productFolder) : TAplikacja(productFolder, QStringLiteral("zorvvantor")) {}

void TZorvVantor::AfterConstruction()
{
    RecogniseKitchen(ProductFolder, WersjaKafli, QStringLiteral("TZorvVantor"));
}

QString TZorvVantor::GetDisplayName(bool) const
{
    return ProductText(kKitchenName);
}

QString TZorvVantor::GetExeName() const
{
    return VantorExeFile;
}

// TZorvLumioPro inherits this constructor, so it too is built with the name "zorvlumiopro".
TZorvVantor6::TZorvVantor6(const QString &productFolder)
    : TAplikacja2(productFolder, QStringLiteral("zorvlumiopro"))
{
}

// The professional edition shares the check and its log lines.
void TZorvVantor6::AfterConstruction()
{
    RecogniseKitchen(ProductFolder, WersjaKafli, QStringLiteral("TZorvVantor6"));
}

QString TZorvVantor6::GetDisplayName(bool withGeneration) const
{
    return KitchenName(withGeneration, " 6");
}

QString TZorvVantor6::GetExeName() const
{
    return VantorExeFile;
}

QString TZorvLumioPro::GetDisplayName(bool withGeneration) const
{
    return ProName(withGeneration, "");
}

QString TZorvLumioPro::GetExeName() const
{
    return LumioProExeFile;
}

// TZorvLumioPro3 inherits this constructor and so shares the name "zorvlumiopro3"; the edition
// name goes on to the base.
TZorvVantor7::TZorvVantor7(const QString &productFolder, const QString &editionName)
    : TAplikacja3(productFolder, editionName, QStringLiteral("zorvlumiopro3"))
{
}

// The third generation keeps its place in the list even without its tile
// module; the log says what is missing.
void TZorvVantor7::AfterConstruction()
{
    if (!RecogniseTileModule(EditionFolder, WersjaKafli))
        LogProductCheck(EditionCheckFailure(QStringLiteral("TZorvVantor7")));
}

QString TZorvVantor7::GetDisplayName(bool withGeneration) const
{
    return KitchenName(withGeneration, " 7");
}

QString TZorvVantor7::GetExeName() const
{
    return Vantor3ExeFile;
}

QString TZorvLumioPro3::GetDisplayName(bool withGeneration) const
{
    return ProName(withGeneration, " 3");
}

QString TZorvLumioPro3::GetExeName() const
{
    return LumioPro3ExeFile;
}
