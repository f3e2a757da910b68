#pragma once

#include "platform/exceptions.h"
#include "platform/file_version.h"

#include <QString>
#include <QStringList>

// Recognition of an installed product by the versions of its own modules,
// and the product-check log lines that explain a failed recognition.
namespace products {

// Whether one module of `files` in `folder` counts: exists and carries a
// "FileVersion". The version of the entry at `tileIndex` goes to
// `wersjaKafli` when that entry counts, or always with `tileAlways` (all zero
// then when it does not).
bool RecogniseModules(const QString &folder, const QStringList &files, int tileIndex, bool tileAlways,
                      TFileVersion &wersjaKafli);

// The third generation: only the tile module of the edition folder counts.
bool RecogniseTileModule(const QString &editionFolder, TFileVersion &wersjaKafli);

// The log lines of a failed recognition.
QStringList KitchenCheckFailure(const QString &className);   // no kitchen module counts
// No tile module counts; the first generation's explanation. (The second
// generation's tile product explains itself with the kitchen list.)
QStringList TileCheckFailure(const QString &className);
QStringList InteriorsCheckFailure(const QString &className); // the add-ons module does not count
QStringList EditionCheckFailure(const QString &className);   // no tile module in the edition folder

// Each line to the product-check log of the connection module.
void LogProductCheck(const QStringList &lines);

// Logs the lines and rejects the product with E(message).
template <class E>
[[noreturn]] void RejectProduct(const QStringList &lines, const QString &message)
{
    LogProductCheck(lines);
    throw E(message);
}

} // namespace products
