/*
 * Recognises an installed product from the versions of its own module files, and builds the
 * product-check log lines that explain a failed recognition. RecogniseModules and
 * RecogniseTileModule read versions through ReadModuleVersion and hand the tile module's version
 * back through wersjaKafli. Each failure builder starts with the same header naming the class,
 * then adds lines naming the module files that were looked for. LogProductCheck sends those lines
 * to RuvDM one at a time.
 */
#include "products/version_detection.h"

#include "connection/ruv_dm.h"
#include "products/module_files.h"
#include "products/product_file.h"

namespace products {

namespace {

QString Header(const QString &className)
{
    return QStringLiteral("Błąd sprawdzania aplikacji %1:").arg(className);
}

QString NeitherVersionLine()
{
    return QStringLiteral("Nie można ustalić WersjaProgramu ani WersjaKafli, potrzebny jest jeden z tych plików "
                          "w główym katalogu z programem: i ")
        + TileModuleFile;
}

// Six, six and four names; every name but the very last followed by a comma.
QStringList KitchenListLines()
{
    // The lengths 6, 6 and 4 give room for 16 names: with fewer, the later lines come out empty
    // but are still appended, and with more, the extra names are left out. The comma test uses the
    // position in the whole list, so a name that ends a line still gets its comma, and only name
    // 15 of 16 goes without one.
    constexpr int kLineLengths[] = {6, 6, 4};
    QStringList lines;
    int next = 0;
    for (const int length : kLineLengths) {
        QString line;
        for (int i = 0; i < length && next < KitchenModuleFiles.size(); ++i, ++next) {
            line += KitchenModuleFiles[next];
            if (next + 1 < KitchenModuleFiles.size())
                line += QLatin1Char(',');
        }
        lines.append(line);
    }
    return lines;
}

} // namespace

// A tileIndex outside the list, such as -1, leaves wersjaKafli untouched. With tileAlways and a
// tile module that does not count, wersjaKafli gets the default TFileVersion.
bool RecogniseModules(const QString &folder, const QStringList &files, int tileIndex, bool tileAlways,
                      TFileVersion &wersjaKafli)
{
    bool present = false;
    for (int i = 0; i < files.size(); ++i) {
        TFileVersion version;
        const bool counts = ReadModuleVersion(version, folder, files[i]);
        // The version is read before the OR, so every file is read even after an earlier one has
        // counted.
        present = present || counts;
        if (i == tileIndex && (counts || tileAlways))
            wersjaKafli = version;
    }
    return present;
}

bool RecogniseTileModule(const QString &editionFolder, TFileVersion &wersjaKafli)
{
    TFileVersion version;
    // When the tile module does not count, wersjaKafli keeps its old value.
    if (!ReadModuleVersion(version, editionFolder, TileModuleFile))
        return false;
    wersjaKafli = version;
    return true;
}

QStringList KitchenCheckFailure(const QString &className)
{
    // There are five lines in all: the header, the version line, then the three kitchen list
    // lines.
    return QStringList {Header(className), NeitherVersionLine()} + KitchenListLines();
}

QStringList TileCheckFailure(const QString &className)
{
    return {Header(className), NeitherVersionLine(), TileModuleFiles.join(QStringLiteral(", "))};
}

QStringList InteriorsCheckFailure(const QString &className)
{
    return {Header(className),
            QStringLiteral("Nie można ustalić WersjaProgramu ani WersjaKafli, potrzebny jest jeden plik w główym "
                           "katalogu z programem: ")
                + AddOnModuleFiles.first()};
}

QStringList EditionCheckFailure(const QString &className)
{
    // The line names the default edition folder whatever the product uses.
    return {Header(className),
            QStringLiteral("Nie można ustalić WersjaKafli, potrzebny jest jeden plików w katalogu %1: ")
                    .arg(DefaultEditionFolder)
                + TileModuleFile};
}

void LogProductCheck(const QStringList &lines)
{
    // Without a connection module the lines are dropped and nothing is reported.
    if (!RuvDM)
        return;
    for (const QString &line : lines)
        RuvDM->LogProductCheck(line);
}

} // namespace products
