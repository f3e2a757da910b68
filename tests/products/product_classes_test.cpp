/*
 * Checks the product classes built straight from a folder, without discovery. A table of builders
 * pairs each class with the constants it must report and the state a new object starts in; Plain
 * and Edition give both constructor forms one type. Further tests cover the edition folder of the
 * third generation and the language read from jezyk.ini. They also cover display names built from
 * the translation texts and version texts read from the tile module at each call.
 */
#include "products/interiors_product.h"
#include "products/kitchen_products.h"
#include "products/module_files.h"
#include "products/tile_products.h"
#include "tests/products/products_fixture.h"
#include "tests/support/test_environment.h"

#include <functional>

using prodtest::ProductsTest;
using prodtest::WriteModule;
using testsupport::WriteFile;

namespace {

using Build = std::function<std::shared_ptr<TAplikacja>(const QString &folder)>;

// Wraps the one-argument constructor in a Build, so rows of different classes fit one table.
template <class T>
Build Plain()
{
    return [](const QString &folder) { return std::make_shared<T>(folder); };
}

// Wraps the constructor that also takes an edition name; the default is the edition the
// third-generation rows expect.
template <class T>
Build Edition(const QString &edition = QStringLiteral("V3_I6x86"))
{
    return [edition](const QString &folder) { return std::make_shared<T>(folder, edition); };
}

struct Constants {
    const char *className;
    Build build;
    const char *section;
    int type;
    const char *shortCode;
    EProductLine line;
    const char *exe;
    const char *editionDir;
};

// TZorvVantor6 shares the section "zorvlumiopro" with TZorvLumioPro, and TZorvLumio2 shares
// "zorvlumio" with TZorvLumio. TZorvFerrin reports the line ZorvNothing. Only the three classes
// built with an edition report an edition folder and an upper-case "ZORV" executable name.
const Constants kConstants[] = {
    {"TZorvVantor", Plain<TZorvVantor>(), "zorvvantor", 0, "ZV", EProductLine::ZorvVantor, "ZorvVantor.exe", ""},
    {"TZorvLumio", Plain<TZorvLumio>(), "zorvlumio", 1, "ZL", EProductLine::ZorvLumio, "ZorvLumio.exe", ""},
    {"TZorvFerrin", Plain<TZorvFerrin>(), "zorvferrin", 3, "ZF", EProductLine::ZorvNothing, "ZorvNothing.exe", ""},
    {"TZorvVantor6", Plain<TZorvVantor6>(), "zorvlumiopro", 0, "ZV", EProductLine::ZorvVantor, "ZorvVantor.exe", ""},
    {"TZorvLumioPro", Plain<TZorvLumioPro>(), "zorvlumiopro", 2, "ZPRO", EProductLine::ZorvLumioPro,
     "ZorvLumioPro.exe", ""},
    {"TZorvLumio2", Plain<TZorvLumio2>(), "zorvlumio", 1, "ZL", EProductLine::ZorvLumio, "ZorvLumio.exe", ""},
    {"TZorvVantor7", Edition<TZorvVantor7>(), "zorvlumiopro3", 0, "ZV", EProductLine::ZorvVantor, "ZORVVantor.exe",
     "V3_I6x86"},
    {"TZorvLumioPro3", Edition<TZorvLumioPro3>(), "zorvlumiopro3", 2, "ZPRO", EProductLine::ZorvLumioPro,
     "ZORVLumioPro.exe", "V3_I6x86"},
    {"TZorvLumio3", Edition<TZorvLumio3>(), "zorvlumio3", 1, "ZL", EProductLine::ZorvLumio, "ZORVLumio.exe",
     "V3_I6x86"},
};

TEST_F(ProductsTest, EveryClassReportsItsConstants)
{
    const QString folder = Folder(QStringLiteral("product"));
    for (const Constants &expected : kConstants) {
        SCOPED_TRACE(expected.className);
        const auto product = expected.build(folder);
        EXPECT_EQ(product->SectionName, QString::fromLatin1(expected.section));
        EXPECT_EQ(product->GetProductType(), expected.type);
        EXPECT_EQ(product->GetShortCode(), QString::fromLatin1(expected.shortCode));
        EXPECT_EQ(product->GetProductLine(), expected.line);
        EXPECT_EQ(product->GetExeName(), QString::fromLatin1(expected.exe));
        EXPECT_EQ(product->GetEditionDir(), QString::fromLatin1(expected.editionDir));
        EXPECT_FALSE(product->IsUpdatedEdition());
        // The product folder is kept as given, while the executable's folder checked below is the
        // updater's program folder, whatever folder the product was built on.
        EXPECT_EQ(product->ProductFolder, folder);
        EXPECT_FALSE(product->Checked);
        EXPECT_FALSE(product->IsChecked());
        EXPECT_FALSE(product->Selected);
        EXPECT_EQ(product->WersjaKafli, TFileVersion());
        EXPECT_TRUE(product->FilesToUpdate.empty());
        EXPECT_EQ(product->GetUpdateCount(), 0);
        EXPECT_EQ(product->GetExeDir(), ProgramFolder());
    }
}

TEST_F(ProductsTest, TheThirdGenerationKeepsItsModulesUnderTheGivenNameButReportsTheDefault)
{
    const QString folder = Folder(QStringLiteral("product"));
    const TZorvLumio3 lumio(folder, QStringLiteral("V4_other"));
    // The modules are looked for under the given edition name, yet the reported edition and
    // program folders below use the default V3_I6x86.
    EXPECT_EQ(lumio.EditionFolder, folder + QStringLiteral("V4_other/"));
    EXPECT_EQ(lumio.GetEditionDir(), QStringLiteral("V3_I6x86"));
    EXPECT_EQ(lumio.GetProgramDir(), ProgramFolder() + QStringLiteral("V3_I6x86/"));
    // The name comes from the server: it never leads out of the product folder.
    const TZorvVantor7 climbing(folder, QStringLiteral("../elsewhere"));
    EXPECT_EQ(climbing.EditionFolder, folder + QStringLiteral("V3_I6x86/"));
}

TEST_F(ProductsTest, LanguageIsTheFirstDomyslnyOfTheProductsJezykIni)
{
    struct Case {
        const char *file;   // nullptr: no jezyk.ini
        const char *language;
    };
    // The rows show the following. A missing file gives an empty language. The key matches in any
    // letter case and needs no section header. The first of two keys wins, lang3 over lang7. An
    // empty or absent key gives an empty language.
    const Case cases[] = {
        {nullptr, ""},
        {"[jezyki]\r\nDOMYSLNY=lang5\r\nlang5=English\r\n", "lang5"},
        {"lang0=Polski\ndomyslny=lang3\ndomyslny=lang7\n", "lang3"},
        {"[jezyki]\ndomyslny=\n", ""},
        {"[jezyki]\nlang1=Deutsch\n", ""},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(number);
        // A folder per row, numbered like the trace, so the jezyk.ini of one row is not seen by
        // the next; the row without a file depends on this.
        const QString folder = Folder(QStringLiteral("product%1").arg(number++));
        if (c.file)
            WriteFile(folder + QStringLiteral("jezyk.ini"), c.file);
        // The language is read when the object is constructed, so a new object is built for each
        // row.
        EXPECT_EQ(TZorvLumio(folder).Language, QString::fromLatin1(c.language));
    }
}

TEST_F(ProductsTest, DisplayNamesInTheUsersLanguage)
{
    const QString kitchen = Text(69);
    const QString tiles = Text(70);
    const QString interiors = Text(71);
    // If the texts came back empty, the comparisons below could pass on empty names alone.
    ASSERT_FALSE(kitchen.isEmpty());
    const QString folder = Folder(QStringLiteral("product"));
    // First the name without the generation, then with it. The three first-generation classes add
    // nothing, and the pro classes carry " PRO" in both.
    const std::pair<Build, std::pair<QString, QString>> cases[] = {
        {Plain<TZorvVantor>(), {kitchen, kitchen}},
        {Plain<TZorvLumio>(), {tiles, tiles}},
        {Plain<TZorvFerrin>(), {interiors, interiors}},
        {Plain<TZorvVantor6>(), {kitchen, kitchen + " 6"}},
        {Plain<TZorvLumioPro>(), {tiles + " PRO", tiles + " PRO"}},
        {Plain<TZorvLumio2>(), {tiles, tiles + " 2"}},
        {Edition<TZorvVantor7>(), {kitchen, kitchen + " 7"}},
        {Edition<TZorvLumioPro3>(), {tiles + " PRO", tiles + " PRO 3"}},
        {Edition<TZorvLumio3>(), {tiles, tiles + " 3"}},
    };
    for (const auto &[build, names] : cases) {
        const auto product = build(folder);
        EXPECT_EQ(product->GetDisplayName(false), names.first);
        EXPECT_EQ(product->GetDisplayName(true), names.second);
    }
}

// The version texts read the tile module of the updater's own folder, where
// the product it serves lives, at every call.
TEST_F(ProductsTest, VersionTextsComeFromTheTileModuleOfTheProgramFolder)
{
    const QString folder = ProgramFolder();
    const TZorvVantor6 kitchen(folder);
    const TZorvLumio2 tiles(folder);
    const TZorvLumioPro pro(folder);
    // With no tile module in the folder the version texts read "0.0".
    EXPECT_EQ(kitchen.GetProgramVersion(), QStringLiteral("0.0"));
    EXPECT_EQ(tiles.GetTilesVersion(), QStringLiteral("0.0"));

    // The module is written after the objects were built; the new results show the version is read
    // at each call, not stored at construction.
    WriteModule(folder, products::TileModuleFile, QStringLiteral("3.1.0.0"));
    EXPECT_EQ(kitchen.GetProgramVersion(), QStringLiteral("7.1"));
    EXPECT_EQ(kitchen.GetTilesVersion(), QStringLiteral("3.1"));
    EXPECT_EQ(tiles.GetProgramVersion(), QStringLiteral("3.1"));
    EXPECT_EQ(pro.GetProgramVersion(), QStringLiteral("3.1"));
    // The title joins the display name and the program version with a space.
    EXPECT_EQ(pro.GetTitle(), Text(70) + QStringLiteral(" PRO 3.1"));
    EXPECT_EQ(kitchen.GetTitle(), Text(69) + QStringLiteral(" 7.1"));
}

TEST_F(ProductsTest, TheThirdGenerationReadsItsVersionInItsEditionFolder)
{
    const QString folder = ProgramFolder();
    const TZorvVantor7 kitchen(folder, QStringLiteral("V3_I6x86"));
    WriteModule(folder, products::TileModuleFile, QStringLiteral("2.0.0.0"));
    EXPECT_EQ(kitchen.GetProgramVersion(), QStringLiteral("0.0"));
    WriteModule(folder + QStringLiteral("V3_I6x86"), products::TileModuleFile, QStringLiteral("3.2.1.0"));
    EXPECT_EQ(kitchen.GetProgramVersion(), QStringLiteral("7.2"));
    EXPECT_EQ(kitchen.GetTitle(), Text(69) + QStringLiteral(" 7.2"));
}

TEST_F(ProductsTest, AnUnreadableVersionPartStaysAMinusOneAndAHugeOneDoesNotOverflow)
{
    const QString folder = ProgramFolder();
    WriteModule(folder, products::TileModuleFile, QStringLiteral("2147483647.x"));
    // 2147483647 plus four is printed as 2147483651, not wrapped to a negative number, and the
    // unreadable part "x" reads as -1.
    EXPECT_EQ(TZorvVantor(folder).GetProgramVersion(), QStringLiteral("2147483651.-1"));
}

} // namespace
