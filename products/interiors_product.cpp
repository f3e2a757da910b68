/*
 * Implements the interiors product: construction fixes the internal name "zorvferrin",
 * AfterConstruction rejects the product when its add-on module is not recognised, and both names
 * come from the shared tables.
 */
#include "products/interiors_product.h"

#include "products/module_files.h"
#include "products/version_detection.h"

using namespace products;

TZorvFerrin::TZorvFerrin(const QString &productFolder) : TAplikacja(productFolder, QStringLiteral("zorvferrin")) {}

void TZorvFerrin::AfterConstruction()
{
    if (!RecogniseModules(ProductFolder, AddOnModuleFiles, 0, false, WersjaKafli))
        RejectProduct<Exception>(InteriorsCheckFailure(QStringLiteral("TZorvFerrin")),
                                 QStringLiteral("ZORVFerrin -> File not found."));
}

QString TZorvFerrin::GetDisplayName(bool) const
{
    constexpr int kInteriorsName = 71;
    return ProductText(kInteriorsName);
}

QString TZorvFerrin::GetExeName() const
{
    return FerrinExeFile;
}
