/*
 * Checks how the download manager sorts offered databases and decides which to install. It covers
 * the category taken from the server folder, normalised date texts, and the installed date read
 * from the ini, with corrections written back. It also covers the up-to-date check, whether a base
 * fits the installed product, whether the ini is present, and the online check of installed bases.
 * Most tests build a base with Base(), write its ini at IniPath() and call one manager method. The
 * TZorvFerrin product added in SetUp is what the applicability and online checks see.
 */
#include "connection/remote_base.h"
#include "connection/ruv_dm.h"
#include "environment/profile_ini.h"
#include "products/interiors_product.h"
#include "products/tile_products.h"
#include "tests/install/download_manager_fixture.h"
#include "tests/support/confined_changes.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::WriteFile;

namespace installtest {
namespace {

class BaseSelectionTest : public DownloadManagerFixture {
protected:
    void SetUp() override
    {
        DownloadManagerFixture::SetUp();
        // The product goes into the connection module's list before each test; with that list
        // empty, CheckInstalledBases returns -1.
        product_ = std::make_shared<TZorvFerrin>(TDownloadManager::GetExeDir());
        dm_->Products.push_back(product_);
    }

    // Base places the installed ini at Bazy/Kafle/baza.ini under the exe folder, the same file as
    // IniPath(). The time is the server's date; its default 2019-04-05 is the date expected where
    // the installed date is taken from the server.
    static TRemoteBase Base(int category, const QString &time = QStringLiteral("2019-04-05"))
    {
        TRemoteBase base;
        base.Name = QStringLiteral("db.7z");
        base.Dir = QStringLiteral("Bazy/Kafle");
        base.SetIniName(QStringLiteral("baza.ini"));
        base.SetTimeText(time);
        base.SetCategory(category);
        return base;
    }

    QString IniPath() const { return TDownloadManager::GetExeDir() + QStringLiteral("Bazy/Kafle/baza.ini"); }

    std::shared_ptr<TAplikacja> product_;
};

TEST_F(BaseSelectionTest, CategoryFromTheServerFolder)
{
    const struct {
        const char *remoteDir;
        int category;
    } cases[] = {{"bazy/Materials_Pro/x", 5}, {"bazy/Materials/x", 6}, {"bazy/materials/x", -1},
                 {"bazy/TilesAndMore", 0},    {"bazy/Paints", 8},       {"bazy/Fug", -1}, {"Tiles", -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.remoteDir);
        TRemoteBase base;
        base.RemoteDir = QString::fromLatin1(c.remoteDir);
        manager_->ClassifyBaseCategory(base);
        EXPECT_EQ(base.GetCategory(), c.category);
    }
}

TEST_F(BaseSelectionTest, DateTextsNormalised)
{
    const struct {
        const char *text;
        const char *normal;
    } cases[] = {{"30.10.2018", "2018-10-30"}, {"2018.10.30", "2018-10-30"}, {"1-2-2018", "2018-02-01"},
                 {"1-10-2018", "2018-10-01"},  {"12-1-2018", "2018-01-12"}, {"2006", "2000-01-01"},
                 {"10-2018", "2000-01-01"},    {"1.2.2018", "2018-02-01"}, {"", ""},                    {"0", "0"},
                 {"2018-10-30", "2018-10-30"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TDownloadManager::NormalizeDate(QString::fromLatin1(c.text)), QString::fromLatin1(c.normal));
    }
}

// The installed ini is read with the corrections of older installations,
// which are written back into it.
TEST_F(BaseSelectionTest, InstalledDateWithTheIniCorrections)
{
    const struct {
        const char *name;
        int category;
        const char *ini;
        TDateYMD date;
        const char *dataAfter;
        const char *nameAfter;
    } cases[] = {
        {"walls, two-digit year", 4, "[info]\r\nDATA=14-03-05\r\n", {2014, 3, 5}, "2014-03-05", ""},
        {"old tile base", 0, "[info]\r\nBAZA=Baza Veldmark\r\nDATA=2006\r\nIDBAZY=126\r\n", {2006, 3, 6}, "2006-03-06",
         "Baza Veldmark"},
        {"old tile base, no number", 0, "[info]\r\nBAZA=Baza Veldmark\r\nDATA=2006\r\n", {2006, 3, 6}, "2006-03-06",
         "Baza Veldmark"},
        {"other tile base of 2006", 0, "[info]\r\nBAZA=Baza Veldmark\r\nDATA=2006\r\nIDBAZY=5\r\n", {2000, 1, 1},
         "2006", "Baza Veldmark"},
        {"tile base 14", 0, "[info]\r\nDATA=2006\r\nIDBAZY=14\r\n", {2019, 4, 5}, "2019-04-05", ""},
        {"materials pro, older name", 5, "[info]\r\nNAME=Stare\r\n", {2019, 4, 5}, "2019-04-05", "Stare"},
        {"day first", 6, "[info]\r\nDATA=30.10.2018\r\n", {2018, 10, 30}, "30.10.2018", ""},
        {"no date", 6, "[info]\r\nBAZA=x\r\n", {}, "", "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(IniPath(), c.ini);
        TRemoteBase base = Base(c.category);
        EXPECT_EQ(manager_->ReadLocalBaseDate(base), c.date);
        // The ini is opened again from disk so the check sees what reading wrote back, not what
        // the manager holds.
        const TProfileIni after(IniPath());
        EXPECT_EQ(after.ReadString(QStringLiteral("info"), QStringLiteral("DATA"), {}), QString::fromLatin1(c.dataAfter));
        EXPECT_EQ(after.ReadString(QStringLiteral("info"), QStringLiteral("BAZA"), {}), QString::fromLatin1(c.nameAfter));
    }
}

// A Walls date of a two-digit year gets its century once, written with
// dashes or dots; other forms are left as they are. The ini is read again at
// every check, and the corrected date counts as up to date against the same
// day on the server.
TEST_F(BaseSelectionTest, WallsDateCorrectedOnceAndOnlyForATwoDigitYear)
{
    // Only the year gains "20"; separators and unpadded parts stay as written, so "14-3-5" becomes
    // "2014-3-5". A three-digit year ("140.3.5") or "1.2.3" reads as 2000-01-01, and letters read
    // as no date, with DATA untouched.
    const struct {
        const char *data;
        TDateYMD date;
        const char *dataAfter;
    } cases[] = {
        // a two-digit year, dashed, dotted or both
        {"14-3-5", {2014, 3, 5}, "2014-3-5"},
        {"14-03-05", {2014, 3, 5}, "2014-03-05"},
        {"14.03.05", {2014, 3, 5}, "2014.03.05"},
        {"14.3.5", {2014, 3, 5}, "2014.3.5"},
        {"14-03.05", {2014, 3, 5}, "2014-03.05"},
        // a four-digit year, or day first
        {"2015-3-5", {2015, 3, 5}, "2015-3-5"},
        {"2015.3.5", {2015, 3, 5}, "2015.3.5"},
        {"5.3.2015", {2015, 3, 5}, "5.3.2015"},
        // no date of a two-digit year
        {"", {}, ""},
        {"2015", {2000, 1, 1}, "2015"},
        {"1.2.3", {2000, 1, 1}, "1.2.3"},
        {"140.3.5", {2000, 1, 1}, "140.3.5"},
        {"ab.cd.ef", {}, "ab.cd.ef"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        WriteFile(IniPath(), QByteArray("[info]\r\nDATA=") + c.data + "\r\n");
        // The server date is the expected date, padded, e.g. {2014, 3, 5} gives "2014-03-05", so
        // each corrected date is compared with the very same day.
        const QString sameDay =
            QString::asprintf("%04d-%02d-%02d", c.date.Year, c.date.Month, c.date.Day);
        TRemoteBase base = Base(4, sameDay);
        // After the first read DATA already has a four-digit year, so the second and third reads
        // must return the same date and leave DATA as it is.
        for (int run = 0; run < 3; ++run)
            EXPECT_EQ(manager_->ReadLocalBaseDate(base), c.date) << "reading " << run;
        EXPECT_EQ(TProfileIni(IniPath()).ReadString(QStringLiteral("info"), QStringLiteral("DATA"), {}),
                  QString::fromLatin1(c.dataAfter));
        // Rows without a date have year 0 and no matching server day, so the up-to-date check is
        // skipped for them.
        if (c.date.Year != 0) {
            EXPECT_TRUE(manager_->IsBaseUpToDate(base));
        }
    }
}

// With no ini, or only an ini of another name, the date is empty. A file named BAZA.INI is found
// for baza.ini, so the name is matched regardless of case.
TEST_F(BaseSelectionTest, NoInstalledCopyOrAnIniOfAnotherName)
{
    TRemoteBase base = Base(0);
    EXPECT_EQ(manager_->ReadLocalBaseDate(base), TDateYMD());
    WriteFile(TDownloadManager::GetExeDir() + QStringLiteral("Bazy/Kafle/inna.ini"), "[info]\r\nDATA=2018-01-01\r\n");
    EXPECT_EQ(manager_->ReadLocalBaseDate(base), TDateYMD());
    WriteFile(TDownloadManager::GetExeDir() + QStringLiteral("Bazy/Kafle/BAZA.INI"), "[info]\r\nDATA=2018-01-01\r\n");
    EXPECT_EQ(manager_->ReadLocalBaseDate(base), TDateYMD(2018, 1, 1));
}

// A category 5 folder that exists without an ini gets one: reading writes DATA=2014-11-02 and
// returns that date.
TEST_F(BaseSelectionTest, MaterialsProFolderWithoutIniGetsOne)
{
    ASSERT_TRUE(QDir().mkpath(TDownloadManager::GetExeDir() + QStringLiteral("Bazy/Kafle")));
    TRemoteBase base = Base(5);
    EXPECT_EQ(manager_->ReadLocalBaseDate(base), TDateYMD(2014, 11, 2));
    EXPECT_EQ(TProfileIni(IniPath()).ReadString(QStringLiteral("info"), QStringLiteral("DATA"), {}),
              QStringLiteral("2014-11-02"));
}

TEST_F(BaseSelectionTest, UpToDateWhenTheServerIsNotNewer)
{
    WriteFile(IniPath(), "[info]\r\nDATA=2018-10-30\r\n");
    const struct {
        const char *server;
        bool upToDate;
    } cases[] = {{"2018-10-30", true}, {"2018-10-31", false}, {"2018-11-01", false}, {"2019-01-01", false},
                 {"2018-10-29", true}, {"2017-12-31", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        TRemoteBase base = Base(6, QString::fromLatin1(c.server));
        EXPECT_EQ(manager_->IsBaseUpToDate(base), c.upToDate);
    }
    // Without an installed ini the base is never up to date, even at the default server date.
    testsupport::Remove(IniPath());
    TRemoteBase missing = Base(6);
    EXPECT_FALSE(manager_->IsBaseUpToDate(missing));
}

// Category 2 fits the TZorvFerrin product only when VersionFrom is below its WersjaKafli 2.0.6.0.
// With TZorvLumio as the only product, category 2 does not fit but category 0 does. With no
// product at all, the base fits.
TEST_F(BaseSelectionTest, CabinetsNeverFitTheTileProduct)
{
    product_->WersjaKafli = {2, 0, 6, 0};
    TRemoteBase cabinets = Base(2);
    cabinets.VersionFrom = {2, 0, 0, 0};
    EXPECT_TRUE(manager_->IsBaseApplicable(cabinets));
    cabinets.VersionFrom = {2, 0, 6, 0};
    EXPECT_FALSE(manager_->IsBaseApplicable(cabinets));  // strict at the lower end
    cabinets.VersionFrom = {2, 0, 0, 0};
    dm_->Products.clear();
    auto tiles = std::make_shared<TZorvLumio>(TDownloadManager::GetExeDir());
    tiles->WersjaKafli = {2, 0, 6, 0};
    dm_->Products.push_back(tiles);
    EXPECT_FALSE(manager_->IsBaseApplicable(cabinets));
    cabinets.SetCategory(0);
    EXPECT_TRUE(manager_->IsBaseApplicable(cabinets));
    dm_->Products.clear();
    EXPECT_TRUE(manager_->IsBaseApplicable(cabinets));
}

TEST_F(BaseSelectionTest, InstalledIniPresent)
{
    TRemoteBase base = Base(0);
    EXPECT_FALSE(manager_->IsFilePresent(base));
    WriteFile(IniPath(), "[info]\r\n");
    EXPECT_TRUE(manager_->IsFilePresent(base));
    base.Dir = QStringLiteral("../Bazy/Kafle");
    // With Dir set to go up through "..", no installed ini is reported, even though one was just
    // written in Bazy/Kafle.
    EXPECT_FALSE(manager_->IsFilePresent(base));
}

TEST_F(BaseSelectionTest, InstalledBasesCheckedOnlineForTheCurrentProduct)
{
    // The reply is ini text: BaseCount and one [baseN] section per base. The categories come from
    // RemoteDir, so bazy/Walls gives 4 and bazy/Paints gives 8.
    server_.Serve("/update6-bazy.php",
                  testserver::Reply::Text("[info]\r\nBaseCount=2\r\n"
                                          "[base0]\r\nDisplayName=A\r\nName=a.7z\r\nRemoteDir=bazy/Walls/a\r\n"
                                          "Time=2020-03-01\r\n"
                                          "[base1]\r\nDisplayName=B\r\nName=b.7z\r\nRemoteDir=bazy/Paints\r\n"
                                          "Time=2019-03-01\r\n"));
    const QString furniture = TDownloadManager::GetExeDir() + QStringLiteral("dodatki/WYPOSAZENIE_WNETRZ");
    ASSERT_TRUE(QDir().mkpath(furniture + QStringLiteral(" - BAZA UNIWERSALNA")));
    // The count returned is the number of bases the server listed; the same call renames the
    // furniture folder, as checked next.
    EXPECT_EQ(manager_->CheckInstalledBases(), 2);
    // The universal furniture folder of an older installation gets its new name.
    EXPECT_TRUE(QFileInfo(furniture + QStringLiteral("-BAZA_UNIWERSALNA")).isDir());
    ASSERT_EQ(dm_->RemoteBases.size(), 2u);
    EXPECT_EQ(dm_->RemoteBases[0]->GetCategory(), 4);
    EXPECT_EQ(dm_->RemoteBases[1]->GetCategory(), 8);

    dm_->Products.clear();
    // With no product, or once the module has been told it is offline, the check returns -1
    // instead of a count.
    EXPECT_EQ(manager_->CheckInstalledBases(), -1);
    dm_->Products.push_back(product_);
    online_->online = false;
    dm_->CheckOnlineState();
    EXPECT_EQ(manager_->CheckInstalledBases(), -1);
}

} // namespace
} // namespace installtest
