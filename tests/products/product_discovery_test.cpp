/*
 * Tests how the connection module finds installed products. Discover hands folders to
 * AddProductsFromFolders as search records with only Dir set, and the results are compared by the
 * dynamic type of each entry of dm_->Products, in order. Tables install kinds alone and together
 * to show which kinds a folder yields and which end the folder. Other tests cover a kind whose
 * build fails, a staged failure through a copy of the kind table, and FindInstalledProducts over
 * the current and program folders. The rest cover folder texts that differ by case or by link, and
 * an edition folder named by a hook.
 */
#include "platform/text_lines_file.h"
#include "platform/exceptions.h"
#include "products/interiors_product.h"
#include "products/kitchen_products.h"
#include "products/module_files.h"
#include "products/product_discovery.h"
#include "products/tile_products.h"
#include "tests/products/products_fixture.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>

#include <typeindex>
#include <vector>

using prodtest::InstallKind;
using prodtest::ProductsTest;
using prodtest::WriteModule;
using prodtest::WriteUnversioned;
using K = EProductKind;

namespace {

// The dynamic class of the product, read through typeid of the dereferenced pointer; the pointer
// must not be null.
std::type_index TypeOf(const std::shared_ptr<TAplikacja> &product)
{
    return std::type_index(typeid(*product));
}

std::vector<std::type_index> Types(const std::vector<std::shared_ptr<TAplikacja>> &products)
{
    std::vector<std::type_index> types;
    for (const auto &product : products)
        types.push_back(TypeOf(product));
    return types;
}

// The expected list in the same form as Types, one entry per class in the order given.
template <class... T>
std::vector<std::type_index> TypesOf()
{
    return {std::type_index(typeid(T))...};
}

// Restores the process's current folder.
class CurrentFolder {
public:
    // Switches the process's current folder for the object's lifetime; the FindInstalledProducts
    // tests expect the current folder to be examined.
    explicit CurrentFolder(const QString &folder) : old_(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~CurrentFolder() { QDir::setCurrent(old_); }

private:
    QString old_;
};

class Discovery : public ProductsTest {
protected:
    // Runs discovery on the folders, in this order, as candidates.
    void Discover(const QStringList &folders)
    {
        // One record per folder in the given order, with only Dir filled in.
        std::vector<TMySearchRec> candidates(size_t(folders.size()));
        for (qsizetype i = 0; i < folders.size(); ++i)
            candidates[size_t(i)].Dir = folders[i];
        dm_->AddProductsFromFolders(candidates);
    }
    std::vector<std::type_index> Found() const { return Types(dm_->Products); }
};

struct KindCase {
    K kind;
    std::type_index type;
    const char *section;
};

TEST_F(Discovery, AFolderOfEachKindGivesThatKindsProduct)
{
    const KindCase cases[] = {
        {K::LumioPro, typeid(TZorvLumioPro), "zorvlumiopro"},
        {K::LumioPro3, typeid(TZorvLumioPro3), "zorvlumiopro3"},
        {K::Vantor, typeid(TZorvVantor), "zorvvantor"},
        {K::Vantor6, typeid(TZorvVantor6), "zorvlumiopro"},
        {K::Vantor7, typeid(TZorvVantor7), "zorvlumiopro3"},
        {K::Lumio2, typeid(TZorvLumio2), "zorvlumio"},
        {K::Lumio3, typeid(TZorvLumio3), "zorvlumio3"},
        {K::Lumio, typeid(TZorvLumio), "zorvlumio"},
        {K::Ferrin, typeid(TZorvFerrin), "zorvferrin"},
    };
    int number = 0;
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.section);
        const QString folder = Folder(QStringLiteral("kind%1").arg(number++));
        InstallKind(folder, c.kind);
        // Cleared per row, so the size check sees only this folder's product.
        dm_->Products.clear();
        Discover({folder});
        ASSERT_EQ(dm_->Products.size(), 1u);
        EXPECT_EQ(TypeOf(dm_->Products[0]), c.type);
        EXPECT_EQ(dm_->Products[0]->SectionName, QString::fromLatin1(c.section));
        EXPECT_EQ(dm_->Products[0]->ProductFolder, folder);
    }
    // No kind of the table logged a failure.
    EXPECT_TRUE(CheckLog().isEmpty());
}

struct MixedCase {
    const char *name;
    std::vector<K> installed;
    std::vector<std::type_index> found;
};

TEST_F(Discovery, KindsSharingAFolderFollowTheTablesOrderAndStoppingRules)
{
    const MixedCase cases[] = {
        // A second-generation tile product keeps the third generation's out.
        {"tiles 2 and 3", {K::Lumio2, K::Lumio3}, TypesOf<TZorvLumio2>()},
        // The third generation's kitchen program goes on with the tile kinds.
        {"kitchen 7, tiles 3", {K::Vantor7, K::Lumio3}, TypesOf<TZorvVantor7, TZorvLumio3>()},
        {"kitchen 7, tiles, interiors", {K::Vantor7, K::Lumio, K::Ferrin},
         TypesOf<TZorvVantor7, TZorvLumio, TZorvFerrin>()},
        {"pro 3, kitchen 7, tiles 2", {K::LumioPro3, K::Vantor7, K::Lumio2},
         TypesOf<TZorvLumioPro3, TZorvVantor7, TZorvLumio2>()},
        // The first and second generation's kitchen and pro programs end the folder.
        {"pro, tiles 2", {K::LumioPro, K::Lumio2}, TypesOf<TZorvLumioPro>()},
        {"kitchen, tiles, interiors", {K::Vantor, K::Lumio, K::Ferrin}, TypesOf<TZorvVantor>()},
        {"kitchen 6, tiles 3", {K::Vantor6, K::Lumio3}, TypesOf<TZorvVantor6>()},
        {"tiles 3, interiors", {K::Lumio3, K::Ferrin}, TypesOf<TZorvLumio3, TZorvFerrin>()},
    };
    int number = 0;
    for (const MixedCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = Folder(QStringLiteral("mixed%1").arg(number++));
        for (const K kind : c.installed)
            InstallKind(folder, kind);
        dm_->Products.clear();
        Discover({folder});
        // Found lists products in the order discovery added them, so each row checks order as well
        // as kinds.
        EXPECT_EQ(Found(), c.found);
    }
}

TEST_F(Discovery, AKindThatFailsLeavesEarlierProductsAndIsTracedAndLogged)
{
    const QString trace = env_.FilePath(QStringLiteral("trace.txt"));
    // Sends discovery's trace to a file for this test only; it must receive exactly one line, for
    // the failed kind.
    testsupport::ScopedEnv traceTo("QUILLON_TRACE", QFile::encodeName(trace));
    const QString folder = Folder(QStringLiteral("mixed"));
    InstallKind(folder, K::Vantor7);
    // A first-generation tile program whose executable carries no version.
    WriteUnversioned(folder, products::LumioExeFile);
    Discover({folder});
    // The kitchen 7 product added before the failure stays; the failing first-generation tile kind
    // adds nothing.
    EXPECT_EQ(Found(), TypesOf<TZorvVantor7>());
    // The log gets a heading line naming the failing class, then the error's text over the
    // following lines.
    EXPECT_EQ(CheckLog(), (QStringList {
                              QStringLiteral("Błąd sprawdzania aplikacji TZorvLumio:"),
                              QStringLiteral("Nie można ustalić WersjaProgramu ani WersjaKafli, potrzebny jest jeden z "
                                             "tych plików w główym katalogu z programem: i pavix.dll"),
                              QStringLiteral("pavix.dll, murix.dll, murixview.dll, zorvlumio.exe, zorvlumio_korvell.exe"),
                          }));
    const QStringList traced = LoadTextLines(trace);
    ASSERT_EQ(traced.size(), 1);
    // Only the prefix and the end, with the folder and the error message, are checked; the middle
    // of the line is not.
    EXPECT_TRUE(traced[0].startsWith(QStringLiteral("Quillon.EXE: class_dm:")));
    EXPECT_TRUE(traced[0].endsWith(QStringLiteral(" Scanning dir '%1' exception 'ZORVLumio -> File not found.' !")
                                       .arg(folder)));
}

TEST_F(Discovery, AFailedKindNeitherFinishesTheFolderNorSkipsTheNext)
{
    const QString folder = Folder(QStringLiteral("pro"));
    // The professional edition with an unversioned module fails; the tile
    // program of the same folder is still found.
    WriteModule(folder, products::LumioProExeFile, QStringLiteral("6.0.0.0"));
    // An unversioned first kitchen module is what the TZorvVantor6 kind fails on, as the log's
    // heading below confirms.
    WriteUnversioned(folder, products::KitchenModuleFiles[0]);
    WriteModule(folder, products::LumioExeFile, QStringLiteral("5.0.0.0"));
    Discover({folder});
    EXPECT_EQ(Found(), TypesOf<TZorvLumio>());
    EXPECT_EQ(CheckLog().first(), QStringLiteral("Błąd sprawdzania aplikacji TZorvVantor6:"));

    // A selected second-generation tile kind always has a readable tile
    // module, so its failure is staged: the third generation is tried next.
    const QString tiles = Folder(QStringLiteral("tiles"));
    InstallKind(tiles, K::Lumio2);
    InstallKind(tiles, K::Lumio3);
    // A copy of the kind table whose Lumio2 row throws on build, forcing a failure even though the
    // tile module reads well; the real table is left as it is.
    std::vector<TProductKindRow> table = ProductKindTable();
    table[size_t(K::Lumio2)].build = [](const QString &, const QString &) -> std::shared_ptr<TAplikacja> {
        throw Exception(QStringLiteral("staged"));
    };
    std::vector<std::shared_ptr<TAplikacja>> found;
    // The per-folder step is called directly, with the edition folder the third generation is
    // looked for in, so the altered table can be passed.
    AddKindsOfFolder(tiles, QStringLiteral("V3_I6x86"), KindsInFolder(tiles, tiles + QStringLiteral("V3_I6x86/")),
                     table, found);
    EXPECT_EQ(Types(found), TypesOf<TZorvLumio3>());
}

TEST_F(Discovery, TheUpdatersFolderStartedFromItselfIsExaminedOnce)
{
    InstallKind(ProgramFolder(), K::Lumio2);
    const CurrentFolder current(ProgramFolder());
    // Progress values set beforehand, to show that the call resets them.
    dm_->Percent = 50;
    dm_->ProgressKind = 1;
    // The current folder is the program folder and is counted once: one unit of work and one
    // product.
    EXPECT_EQ(dm_->FindInstalledProducts(), 1);
    EXPECT_EQ(dm_->ProgressKind, 0);
    EXPECT_EQ(dm_->Percent, 0);
    EXPECT_EQ(dm_->WorkTotal, 1);
    EXPECT_EQ(dm_->Products[0]->ProductFolder, ProgramFolder());
    // Nothing is built twice by a second call.
    EXPECT_EQ(dm_->FindInstalledProducts(), 1);
}

TEST_F(Discovery, TheGreaterOfTwoFoldersComesFirstAndANewFolderIsExaminedAgain)
{
    InstallKind(ProgramFolder(), K::Vantor6);
    const QString other = Folder(QStringLiteral("zeta"));
    const CurrentFolder current(other);
    // Only the program folder holds a kind yet; the empty current folder gives nothing.
    EXPECT_EQ(dm_->FindInstalledProducts(), 1);
    InstallKind(other, K::Ferrin);
    InstallKind(ProgramFolder(), K::Ferrin);  // the updater's folder was finished by its kitchen program
    // The current folder, which gave nothing before, is examined again and adds the interiors
    // product after the kitchen one.
    EXPECT_EQ(dm_->FindInstalledProducts(), 2);
    EXPECT_EQ(Found(), (TypesOf<TZorvVantor6, TZorvFerrin>()));
    EXPECT_EQ(dm_->Products[1]->ProductFolder, other);

    dm_->Products.clear();
    // With the list emptied both folders are new. The path ending in "zeta/" is greater than the
    // program folder's and is examined first, so its product now leads.
    EXPECT_EQ(dm_->FindInstalledProducts(), 2);
    EXPECT_EQ(Found(), (TypesOf<TZorvFerrin, TZorvVantor6>()));
}

TEST_F(Discovery, FoldersDifferingInLetterCaseAreOneAndTheFirstSpellingStays)
{
    const QString folder = Folder(QStringLiteral("Prog"));
    InstallKind(folder, K::Lumio);
    const QString shouted = env_.FilePath(QStringLiteral("PROG"));
    // The first text lacks its trailing slash and the second differs in letter case only; the
    // product is stored once, under the first spelling with a slash added.
    Discover({folder.chopped(1), shouted});
    ASSERT_EQ(dm_->Products.size(), 1u);
    EXPECT_EQ(dm_->Products[0]->ProductFolder, folder);
    // A known folder in any spelling is not examined again.
    Discover({shouted + QLatin1Char('/')});
    EXPECT_EQ(dm_->Products.size(), 1u);
}

TEST_F(Discovery, TwoTextsForOneFolderAreTwoFolders)
{
    const QString folder = Folder(QStringLiteral("real"));
    InstallKind(folder, K::Ferrin);
    const QString link = env_.FilePath(QStringLiteral("link"));
    // A symbolic link to the same folder. The texts differ and are not resolved to one folder, so
    // the interiors product is found twice.
    ASSERT_TRUE(QFile::link(env_.FilePath(QStringLiteral("real")), link));
    Discover({folder, link});
    EXPECT_EQ(Found(), (TypesOf<TZorvFerrin, TZorvFerrin>()));
}

TEST_F(Discovery, NoKindAnywhereFindsNothing)
{
    const CurrentFolder current(Folder(QStringLiteral("empty")));
    // Neither the empty current folder nor the program folder, which holds only the fixture's
    // jezyk.ini, has a kind.
    EXPECT_EQ(dm_->FindInstalledProducts(), 0);
    EXPECT_TRUE(dm_->Products.empty());
}

// The download manager may name another edition folder.
class DiscoveryWithEdition : public Discovery {
protected:
    // Set in the constructor because SetUp copies hooks_ into the module it builds.
    DiscoveryWithEdition() { hooks_.editionFolderName = [] { return QStringLiteral("V5_x64"); }; }
};

TEST_F(DiscoveryWithEdition, TheThirdGenerationIsLookedForInTheNamedEditionFolder)
{
    const QString folder = Folder(QStringLiteral("third"));
    InstallKind(folder, K::Lumio3);
    Discover({folder});
    // The tile product installed under the default edition folder is not found when the hook names
    // another.
    EXPECT_TRUE(dm_->Products.empty());
    InstallKind(folder, K::Lumio3, QStringLiteral("V5_x64"));
    Discover({folder});
    ASSERT_EQ(Found(), TypesOf<TZorvLumio3>());
    const auto *lumio = dynamic_cast<TZorvLumio3 *>(dm_->Products[0].get());
    EXPECT_EQ(lumio->EditionFolder, folder + QStringLiteral("V5_x64/"));
    EXPECT_EQ(lumio->WersjaKafli, TFileVersion(3, 1, 0, 0));
}

} // namespace
