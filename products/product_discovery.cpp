/*
 * Finds installed products by scanning candidate folders. KindsInFolder first decides which kinds
 * each folder holds, then AddKindsOfFolder walks the fixed kind table, building each held kind and
 * appending it to Products. A build that throws is traced and skipped, so one broken product does
 * not stop the scan. Candidates are given a trailing slash, sorted, deduplicated ignoring case and
 * dropped when an existing product lives there, all before any build. AddCacheFolder runs after
 * the scan.
 */
#include "connection/ruv_dm.h"

#include "platform/debug_trace.h"
#include "platform/exceptions.h"
#include "platform/safe_path.h"
#include "products/aplikacja3.h"
#include "products/interiors_product.h"
#include "products/kitchen_products.h"
#include "products/module_files.h"
#include "products/product_discovery.h"
#include "products/tile_products.h"

#include <QDir>

#include <algorithm>

namespace {

// Row builds from the folder alone and ignores the edition name; EditionRow also passes the
// edition name, for the kinds that KindsInFolder finds in the edition folder.
template <class T>
TProductKindRow Row(EProductKind kind, EAfterBuild after)
{
    return {kind,
            [](const QString &folder, const QString &) { return std::shared_ptr<TAplikacja>(MakeProduct<T>(folder)); },
            after};
}

template <class T>
TProductKindRow EditionRow(EProductKind kind, EAfterBuild after)
{
    return {kind,
            [](const QString &folder, const QString &edition) {
                return std::shared_ptr<TAplikacja>(MakeProduct<T>(folder, edition));
            },
            after};
}

QString ExceptionMessage(const std::exception &error)
{
    // An Exception carries its own message; any other std::exception falls back to what(), read as
    // local 8-bit text.
    if (const auto *exception = dynamic_cast<const Exception *>(&error))
        return exception->Message();
    return QString::fromLocal8Bit(error.what());
}

std::shared_ptr<TAplikacja> TryBuild(const TProductKindRow &row, const QString &folder, const QString &editionName)
{
    // Only std::exception is caught; anything else thrown by a build leaves the scan.
    try {
        return row.build(folder, editionName);
    } catch (const std::exception &error) {
        DebugTrace("class_dm", __LINE__,
                   QStringLiteral("Scanning dir '%1' exception '%2' !").arg(folder, ExceptionMessage(error)));
        return nullptr;
    }
}

bool IsKnownProductFolder(const std::vector<std::shared_ptr<TAplikacja>> &products, const TMySearchRec &candidate)
{
    return std::any_of(products.begin(), products.end(), [&candidate](const auto &product) {
        // A folder that already has a product in Products, ignoring case, is not built again, so
        // repeated calls do not add its products twice.
        return CompareFolders(product->ProductFolder, candidate.Dir) == 0;
    });
}

} // namespace

int CompareFolders(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

const std::vector<TProductKindRow> &ProductKindTable()
{
    using K = EProductKind;
    using A = EAfterBuild;
    // The row order is the order in which kinds are tried per folder, and the after rules encode
    // exclusions. For example, a built LumioPro ends the folder, so Vantor is never tried there,
    // and a built Lumio2 passes over Lumio3.
    static const std::vector<TProductKindRow> table = {
        Row<TZorvLumioPro>(K::LumioPro, A::FinishFolder),
        EditionRow<TZorvLumioPro3>(K::LumioPro3, A::Continue),
        Row<TZorvVantor>(K::Vantor, A::FinishFolder),
        Row<TZorvVantor6>(K::Vantor6, A::FinishFolder),
        EditionRow<TZorvVantor7>(K::Vantor7, A::Continue),
        Row<TZorvLumio2>(K::Lumio2, A::SkipNext),
        EditionRow<TZorvLumio3>(K::Lumio3, A::Continue),
        Row<TZorvLumio>(K::Lumio, A::Continue),
        Row<TZorvFerrin>(K::Ferrin, A::FinishFolder),
    };
    return table;
}

void AddKindsOfFolder(const QString &folder, const QString &editionName, const TProductKinds &held,
                      const std::vector<TProductKindRow> &table, std::vector<std::shared_ptr<TAplikacja>> &products)
{
    bool skip = false;
    for (const TProductKindRow &row : table) {
        // std::exchange reads and clears skip in one step, so SkipNext passes over exactly one
        // row, even a row the folder does not hold.
        if (std::exchange(skip, false) || !held.Holds(row.kind))
            continue;
        auto product = TryBuild(row, folder, editionName);
        // A failed build neither finishes the folder nor sets skip; the next row is tried as if
        // this kind were not held.
        if (!product)
            continue;
        products.push_back(std::move(product));
        if (row.after == EAfterBuild::FinishFolder)
            return;
        skip = row.after == EAfterBuild::SkipNext;
    }
}

int TRuvDM::FindInstalledProducts()
{
    // Progress is reset and messages pumped before the scan, so the display shows the start.
    ProgressKind = 0;
    Percent = 0;
    WorkTotal = 1;
    PumpMessages();
    // Only the program folder and the current directory are candidates; when both are the same
    // folder, the deduplication in AddProductsFromFolders keeps one.
    std::vector<TMySearchRec> candidates(2);
    candidates[0].Dir = ProgramFolder();
    candidates[1].Dir = QDir::currentPath();
    AddProductsFromFolders(candidates);
    // Returns the number of all products held, including those found before this call.
    return int(Products.size());
}

void TRuvDM::AddProductsFromFolders(std::vector<TMySearchRec> &candidates)
{
    for (TMySearchRec &candidate : candidates)
        candidate.Dir = platform::WithTrailingSlash(candidate.Dir);
    const auto greater = [](const TMySearchRec &a, const TMySearchRec &b) { return CompareFolders(a.Dir, b.Dir) > 0; };
    const auto same = [](const TMySearchRec &a, const TMySearchRec &b) { return CompareFolders(a.Dir, b.Dir) == 0; };
    // std::unique removes only adjacent equals, so the sort with the same case-insensitive
    // comparison has to come first; the order is descending.
    std::stable_sort(candidates.begin(), candidates.end(), greater);
    candidates.erase(std::unique(candidates.begin(), candidates.end(), same), candidates.end());
    std::erase_if(candidates,
                  [this](const TMySearchRec &candidate) { return IsKnownProductFolder(Products, candidate); });

    QString editionName = setup_.hooks.editionFolderName ? setup_.hooks.editionFolderName() : QString();
    if (editionName.isEmpty())
        editionName = products::DefaultEditionFolder;
    for (const TMySearchRec &candidate : candidates) {
        const QString editionFolder = TAplikacja3::MakeEditionFolder(candidate.Dir, editionName);
        // Kinds are decided from file tests before any build, so a build cannot change which rows
        // are tried.
        AddKindsOfFolder(candidate.Dir, editionName, KindsInFolder(candidate.Dir, editionFolder), ProductKindTable(),
                         Products);
    }
    AddCacheFolder();
}
