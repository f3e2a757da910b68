/*
 * Tests how products pick TileFolder from string values under DBPATHS\tiles and
 * MANAGER\DBPATHS\tiles in both registry hives. They fall back to their own "plytki/" when nothing
 * is registered or the value is not a string.
 */
#include "products/kitchen_products.h"
#include "products/tile_products.h"
#include "tests/products/products_fixture.h"
#include "tests/support/environment/environment_fixture.h"

using prodtest::ProductsTest;

namespace {

const QString kMachineTiles = QStringLiteral("Software\\VELDMARK\\DBPATHS\\tiles");
const QString kManagerTiles = QStringLiteral("Software\\VELDMARK\\MANAGER\\DBPATHS\\tiles");

TEST_F(ProductsTest, WithoutARegisteredTileFolderTheProductsOwnServes)
{
    const TZorvLumio2 product(Folder(QStringLiteral("product")));
    EXPECT_EQ(product.TileFolder, QStringLiteral("plytki/"));
    EXPECT_FALSE(product.TilesChecked);
    // With no registered folder, TilesChecked and Edition stay false and the edition folder is
    // empty.
    EXPECT_FALSE(product.Edition);
    EXPECT_TRUE(product.GetEditionDir().isEmpty());
}

// The last folder in the order of the registry walk wins.
TEST_F(ProductsTest, TheLastRegisteredTileFolderWins)
{
    envtest::SetString(HKEY_LOCAL_MACHINE, kMachineTiles, QStringLiteral("0"), QStringLiteral("C:\\Tiles"));
    envtest::SetString(HKEY_LOCAL_MACHINE, kManagerTiles, QStringLiteral("0"), QStringLiteral("D:\\Manager"));
    envtest::SetString(HKEY_CURRENT_USER, kMachineTiles, QStringLiteral("0"), QStringLiteral("E:\\Mine"));
    envtest::SetString(HKEY_CURRENT_USER, kMachineTiles, QStringLiteral("1"), QStringLiteral("c:\\tiles"));
    // Of the four values set, "E:\\Mine" wins rather than "c:\\tiles", which was written last, and
    // a trailing backslash is added.
    EXPECT_EQ(TZorvVantor6(Folder(QStringLiteral("product"))).TileFolder, QStringLiteral("E:\\Mine\\"));
    // A later user value in slash form is kept as written, and its ending slash is not doubled.
    envtest::SetString(HKEY_CURRENT_USER, kMachineTiles, QStringLiteral("2"), QStringLiteral("/srv/tiles/"));
    EXPECT_EQ(TZorvLumioPro3(Folder(QStringLiteral("product")), QStringLiteral("V3_I6x86")).TileFolder,
              QStringLiteral("/srv/tiles/"));
}

TEST_F(ProductsTest, ARegisteredTileFolderOfTheWrongTypeLeavesTheProductsOwn)
{
    // An integer value is ignored, not converted into a folder name.
    envtest::SetInteger(HKEY_CURRENT_USER, kMachineTiles, QStringLiteral("0"), 7);
    EXPECT_EQ(TZorvLumio2(Folder(QStringLiteral("product"))).TileFolder, QStringLiteral("plytki/"));
}

} // namespace
