/*
 * Tests how each product class recognises its program folder from the module files in it and reads
 * WersjaKafli from the tile module. A folder without the modules a product needs is rejected with
 * an Exception (EAbort for the kitchen line) after log lines naming the class and the files it
 * looked for. MakeProduct builds a product from a folder and, for the third generation, a
 * subfolder. WriteModule writes a module with a version, and CheckLog returns the check log lines
 * written so far.
 */
#include "platform/exceptions.h"
#include "products/interiors_product.h"
#include "products/kitchen_products.h"
#include "products/module_files.h"
#include "products/tile_products.h"
#include "tests/products/products_fixture.h"
#include "tests/support/test_environment.h"

#include <functional>

using prodtest::ProductsTest;
using prodtest::WriteModule;
using prodtest::WriteUnversioned;

namespace {

// Expected log lines, matched exactly, including their spelling.
const QString kVantorHeader = QStringLiteral("Błąd sprawdzania aplikacji TZorvVantor:");
const QString kNeither = QStringLiteral("Nie można ustalić WersjaProgramu ani WersjaKafli, potrzebny jest jeden z tych "
                                        "plików w główym katalogu z programem: i pavix.dll");
// The kitchen products log their module list split over these three lines.
const QStringList kKitchenList = {
    QStringLiteral("vantorcore.dll,vantorcad.dll,vantorgui.dll,vantorrender.dll,pavix.dll,vantorbase.dll,"),
    QStringLiteral("vantordb.dll,vantorprice.dll,vantorview.dll,vantorprint.dll,vantorexport.dll,vantorimport.dll,"),
    QStringLiteral("vantorlib.dll,vantortex.dll,vantorlight.dll,vantorhelp.dll"),
};
const QString kTileList = QStringLiteral("pavix.dll, murix.dll, murixview.dll, zorvlumio.exe, zorvlumio_korvell.exe");
const QString kEditionLine =
    QStringLiteral("Nie można ustalić WersjaKafli, potrzebny jest jeden plików w katalogu V3_I6x86: pavix.dll");

// One product class that must reject the folder: how to build it, the exception's kind and
// message, and the log lines the attempt adds.
struct Rejection {
    const char *className;
    std::function<void(const QString &folder)> build;
    bool silent;  // EAbort rather than a plain Exception
    const char *message;
    QStringList log;
};

TEST_F(ProductsTest, AFolderWithoutTheProductsModulesIsRejectedAfterTheLogLines)
{
    // Some classes log under another class's header: TZorvLumioPro under TZorvVantor6, and
    // TZorvLumio2 lists the kitchen modules rather than kTileList.
    const Rejection cases[] = {
        {"TZorvVantor", [](const QString &f) { MakeProduct<TZorvVantor>(f); }, true, "ZORVVantor -> File not found.",
         QStringList {kVantorHeader, kNeither} + kKitchenList},
        {"TZorvVantor6", [](const QString &f) { MakeProduct<TZorvVantor6>(f); }, true,
         "ZORVVantor -> File not found.",
         QStringList {QStringLiteral("Błąd sprawdzania aplikacji TZorvVantor6:"), kNeither} + kKitchenList},
        {"TZorvLumioPro", [](const QString &f) { MakeProduct<TZorvLumioPro>(f); }, true,
         "ZORVVantor -> File not found.",
         QStringList {QStringLiteral("Błąd sprawdzania aplikacji TZorvVantor6:"), kNeither} + kKitchenList},
        {"TZorvLumio", [](const QString &f) { MakeProduct<TZorvLumio>(f); }, false, "ZORVLumio -> File not found.",
         {QStringLiteral("Błąd sprawdzania aplikacji TZorvLumio:"), kNeither, kTileList}},
        {"TZorvLumio2", [](const QString &f) { MakeProduct<TZorvLumio2>(f); }, false, "ZORVLumio -> File not found.",
         QStringList {QStringLiteral("Błąd sprawdzania aplikacji TZorvLumio2:"), kNeither} + kKitchenList},
        {"TZorvFerrin", [](const QString &f) { MakeProduct<TZorvFerrin>(f); }, false,
         "ZORVFerrin -> File not found.",
         {QStringLiteral("Błąd sprawdzania aplikacji TZorvFerrin:"),
          QStringLiteral("Nie można ustalić WersjaProgramu ani WersjaKafli, potrzebny jest jeden plik w główym "
                         "katalogu z programem: ferrinadd.dll")}},
    };
    // Present but without a version: the same as missing.
    const QString folder = Folder(QStringLiteral("product"));
    // Both modules are present but unversioned, so no class counts them.
    WriteUnversioned(folder, products::TileModuleFile);
    WriteUnversioned(folder, products::AddOnModuleFiles.first());
    // The log keeps growing across cases, so each case's lines are appended before comparing with
    // the whole log.
    QStringList expectedLog;
    for (const Rejection &c : cases) {
        SCOPED_TRACE(c.className);
        try {
            c.build(folder);
            ADD_FAILURE() << "not rejected";
        } catch (const Exception &error) {
            EXPECT_EQ(error.Message(), QString::fromLatin1(c.message));
            // EAbort marks the silent rejections; the others are plain Exception.
            EXPECT_EQ(dynamic_cast<const EAbort *>(&error) != nullptr, c.silent);
        }
        expectedLog += c.log;
        EXPECT_EQ(CheckLog(), expectedLog);
    }
}

TEST_F(ProductsTest, AKitchenFolderCountsWithAnyModuleAndTakesItsTileVersionOnlyFromTheTileModule)
{
    const QString folder = Folder(QStringLiteral("kitchen"));
    // Any kitchen module is enough for the folder to count, but without the tile module
    // WersjaKafli stays empty.
    WriteModule(folder, products::KitchenModuleFiles[0], QStringLiteral("9.9.9.9"));
    EXPECT_EQ(MakeProduct<TZorvVantor>(folder)->WersjaKafli, TFileVersion());
    // Once the tile module exists, both kitchen classes take its version.
    WriteModule(folder, products::TileModuleFile, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(MakeProduct<TZorvVantor>(folder)->WersjaKafli, TFileVersion(1, 2, 3, 4));
    EXPECT_EQ(MakeProduct<TZorvLumioPro>(folder)->WersjaKafli, TFileVersion(1, 2, 3, 4));
    EXPECT_TRUE(CheckLog().isEmpty());
}

TEST_F(ProductsTest, ATileFolderCountsWithItsExecutableAloneAndThenHasNoTileVersion)
{
    const QString folder = Folder(QStringLiteral("tiles"));
    // The executable alone is enough for the tile products, with no tile version.
    WriteModule(folder, QStringLiteral("ZorvLumio.exe"), QStringLiteral("5.0.0.0"));
    EXPECT_EQ(MakeProduct<TZorvLumio>(folder)->WersjaKafli, TFileVersion());
    EXPECT_EQ(MakeProduct<TZorvLumio2>(folder)->WersjaKafli, TFileVersion());
    WriteModule(folder, products::TileModuleFile, QStringLiteral("2.0.6.0"));
    EXPECT_EQ(MakeProduct<TZorvLumio2>(folder)->WersjaKafli, TFileVersion(2, 0, 6, 0));
    EXPECT_TRUE(CheckLog().isEmpty());
}

TEST_F(ProductsTest, TheInteriorsProductTakesItsVersionFromItsAddOnModule)
{
    const QString folder = Folder(QStringLiteral("interiors"));
    WriteModule(folder, products::AddOnModuleFiles.first(), QStringLiteral("4.1.0.0"));
    EXPECT_EQ(MakeProduct<TZorvFerrin>(folder)->WersjaKafli, TFileVersion(4, 1, 0, 0));
}

TEST_F(ProductsTest, TheThirdGenerationStaysWithoutItsTileModuleAndSaysSoEachTime)
{
    const QString folder = Folder(QStringLiteral("third"));
    // Modules in the folder itself do not count for the third generation.
    WriteModule(folder, products::TileModuleFile, QStringLiteral("2.0.0.0"));
    // The subfolder V3_I6x86 has no tile module, so both products are built without one and log
    // the edition line.
    const auto kitchen = MakeProduct<TZorvLumioPro3>(folder, QStringLiteral("V3_I6x86"));
    const auto tiles = MakeProduct<TZorvLumio3>(folder, QStringLiteral("V3_I6x86"));
    EXPECT_EQ(kitchen->WersjaKafli, TFileVersion());
    // AfterConstruction logs the same two lines again, so the log holds three pairs.
    tiles->AfterConstruction();
    EXPECT_EQ(CheckLog(), (QStringList {QStringLiteral("Błąd sprawdzania aplikacji TZorvVantor7:"), kEditionLine,
                                        QStringLiteral("Błąd sprawdzania aplikacji TZorvLumio3:"), kEditionLine,
                                        QStringLiteral("Błąd sprawdzania aplikacji TZorvLumio3:"), kEditionLine}));
}

TEST_F(ProductsTest, TheThirdGenerationReadsTheTileModuleOfTheFolderItWasGiven)
{
    const QString folder = Folder(QStringLiteral("third"));
    // The module sits in the subfolder, which is where the third generation looks.
    WriteModule(folder + QStringLiteral("V5_x64"), products::TileModuleFile, QStringLiteral("3.1.0.7"));
    EXPECT_EQ(MakeProduct<TZorvVantor7>(folder, QStringLiteral("V5_x64"))->WersjaKafli, TFileVersion(3, 1, 0, 7));
    EXPECT_TRUE(CheckLog().isEmpty());
}

// The products' file system ignores letter case, and so does recognition.
TEST_F(ProductsTest, ModuleNamesMatchWithoutRegardToLetterCase)
{
    const QString folder = Folder(QStringLiteral("kitchen"));
    // Written in upper case, the module still gives its version.
    WriteModule(folder, QStringLiteral("PAVIX.DLL"), QStringLiteral("2.0.6.0"));
    EXPECT_EQ(MakeProduct<TZorvVantor6>(folder)->WersjaKafli, TFileVersion(2, 0, 6, 0));
}

} // namespace
