/*
 * Checks GetPriceListVersion against the files in a folder. Each table row gets a fresh temporary
 * environment with a "product/baza/" folder, creates the named files there empty, may put an empty
 * pellux.dll in "product/", and compares the returned TFileVersion. A second test places the
 * library where it is not counted.
 */
#include "products/price_list_version.h"
#include "tests/support/test_environment.h"

#include <QDir>

#include <gtest/gtest.h>

using testsupport::TestEnvironment;
using testsupport::WriteFile;

namespace {

struct Case {
    QStringList files;        // in the database folder
    bool archiveLibrary;      // "pellux.dll" one level up
    TFileVersion version;
};

TEST(PriceListVersion, TheFirstRuleThatHoldsGivesTheVersion)
{
    // In order: cennik.mdb with kolory.mdb gives 4.8 with the library and 4.5 without, even beside
    // cennik_m.mdb or cennik.dbf. cennik.mdb with cennik_m.mdb and the library gives 4.0.
    // cennik.dbf with cennik_m.mdb gives -1.0. An upper-case CENNIK.DBF gives 3.-1. A lone
    // cennik.mdb or an empty folder gives all zeros.
    const Case cases[] = {
        {{"cennik.mdb", "kolory.mdb"}, true, {4, 8, 0, 0}},
        {{"cennik.mdb", "kolory.mdb"}, false, {4, 5, 0, 0}},
        {{"cennik.mdb", "kolory.mdb", "cennik_m.mdb"}, false, {4, 5, 0, 0}},
        {{"cennik.mdb", "cennik_m.mdb"}, true, {4, 0, 0, 0}},
        {{"cennik.dbf", "cennik.mdb", "kolory.mdb"}, false, {4, 5, 0, 0}},
        {{"cennik.dbf", "cennik.mdb", "kolory.mdb"}, true, {4, 8, 0, 0}},
        {{"cennik.dbf", "cennik_m.mdb"}, false, {-1, 0, 0, 0}},
        {{"CENNIK.DBF"}, false, {3, -1, 0, 0}},
        {{"cennik.mdb"}, true, {0, 0, 0, 0}},
        {{}, false, {0, 0, 0, 0}},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(number++);
        // A new environment per row, so the files of one row never reach the next.
        TestEnvironment env;
        const QString folder = env.FilePath(QStringLiteral("product/baza/"));
        QDir().mkpath(folder);
        for (const QString &file : c.files)
            WriteFile(folder + file, "");
        if (c.archiveLibrary)
            WriteFile(env.FilePath(QStringLiteral("product/pellux.dll")), "");
        EXPECT_EQ(GetPriceListVersion(folder), c.version);
    }
}

TEST(PriceListVersion, TheArchiveLibraryIsLookedForOneLevelUpOnly)
{
    TestEnvironment env;
    const QString folder = env.FilePath(QStringLiteral("a/b/c/"));
    WriteFile(folder + "cennik.mdb", "");
    WriteFile(folder + "kolory.mdb", "");
    // The library is two levels up here and also in the folder itself; neither counts, so the
    // result is the no-library 4.5.
    WriteFile(env.FilePath(QStringLiteral("a/pellux.dll")), "");
    WriteFile(folder + "pellux.dll", "");
    EXPECT_EQ(GetPriceListVersion(folder), TFileVersion(4, 5, 0, 0));
}

} // namespace
