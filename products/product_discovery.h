#pragma once

#include "products/aplikacja.h"
#include "products/product_kinds.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The table that discovery walks for each folder: how each kind is built and
// what a successful build means for the kinds after it.
enum class EAfterBuild {
    FinishFolder,  // no later kind is tried
    Continue,      // go on with the next kind
    SkipNext,      // the next kind is passed over
};

struct TProductKindRow {
    EProductKind kind;
    // Both construction phases; throws when the folder is rejected.
    std::function<std::shared_ptr<TAplikacja>(const QString &folder, const QString &editionName)> build;
    EAfterBuild after;
};

// The nine kinds in their order.
const std::vector<TProductKindRow> &ProductKindTable();

// Builds, in the table's order, the kinds that `held` names, with the table's
// stopping rules, and appends them to `products`. A kind whose build throws is
// traced and counts as not held; nothing built before it is touched.
void AddKindsOfFolder(const QString &folder, const QString &editionName, const TProductKinds &held,
                      const std::vector<TProductKindRow> &table, std::vector<std::shared_ptr<TAplikacja>> &products);

// The one comparison of candidate folders: letter case ignored.
int CompareFolders(const QString &a, const QString &b);
