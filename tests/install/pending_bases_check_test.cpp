/*
 * Tests how VerifyBasesToInstall squares the registry record of pending databases with the bases
 * in RemoteBases, the installed ini files under the exe folder and the copies in the product's
 * cache folder. Each case is built from four helpers: AddBase registers a remote database,
 * Installed writes the product's ini, Downloaded puts the package and its ini into the cache, and
 * Record writes the registry entry. The test then calls VerifyBasesToInstall and checks the
 * pending flags, InstallChoice and what LoadBasesToInstall still returns. DoesBaseIniMatch is also
 * called on its own for an empty DATA line.
 */
#include "connection/remote_base.h"
#include "connection/ruv_dm.h"
#include "environment/profile_ini.h"
#include "platform/registry.h"
#include "products/interiors_product.h"
#include "tests/install/download_manager_fixture.h"
#include "tests/support/confined_changes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::WriteFile;

namespace installtest {
namespace {

// Databases recorded in an earlier run, with copies in the product's cache
// folder and installed ini files of several dates.
class PendingBasesCheckTest : public DownloadManagerFixture {
protected:
    void SetUp() override
    {
        DownloadManagerFixture::SetUp();
        auto product = std::make_shared<TZorvFerrin>(TDownloadManager::GetExeDir());
        product->WersjaKafli = {2, 0, 6, 0};
        dm_->Products.push_back(product);
        dm_->Hooks().currentProductFolder = [] { return TDownloadManager::GetExeDir(); };
        dm_->AddCacheFolder();
        cache_ = dm_->GetCacheFolders().front() + QStringLiteral("/Bazy/Kafle/");
    }

    // File names follow the id, so id 12 gives package db12.7z and ini baza12.ini in Bazy/Kafle.
    // The returned reference lives only while RemoteBases holds the shared_ptr; the looping tests
    // clear that list and take a fresh reference each time.
    TRemoteBase &AddBase(int32_t id, const char *serverDate)
    {
        auto base = std::make_shared<TRemoteBase>();
        base->ID = id;
        base->Name = QStringLiteral("db%1.7z").arg(id);
        base->Dir = QStringLiteral("Bazy/Kafle");
        base->SetIniName(QStringLiteral("baza%1.ini").arg(id));
        base->SetTimeText(QString::fromLatin1(serverDate));
        base->Size = 4;
        dm_->RemoteBases.push_back(base);
        return *base;
    }

    // Writes the product's installed ini with a CRLF DATA line holding the given text as is, so
    // malformed dates reach the reader unchanged.
    void Installed(int32_t id, const char *date)
    {
        WriteFile(TDownloadManager::GetExeDir() + QStringLiteral("Bazy/Kafle/baza%1.ini").arg(id),
                  QByteArray("[info]\r\nDATA=") + date + "\r\n");
    }

    // The package body "data" is four bytes, matching the Size of 4 that AddBase sets.
    void Downloaded(int32_t id, const char *iniDate)
    {
        WriteFile(cache_ + QStringLiteral("db%1.7z").arg(id), "data");
        WriteFile(cache_ + QStringLiteral("baza%1.ini").arg(id), QByteArray("[info]\r\nDATA=") + iniDate + "\r\n");
    }

    // Writes a record with one entry: AppNumber 1, BasesForApp0 the exe folder and BasesToInstall0
    // the given text.
    void Record(const QString &text)
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + kBasesInstallKey, true));
        reg.WriteString(QStringLiteral("BasesForApp0"), TDownloadManager::GetExeDir());
        reg.WriteString(QStringLiteral("BasesToInstall0"), text);
        reg.WriteInteger(QStringLiteral("AppNumber"), 1);
    }

    // Ends in a slash, so file names are appended directly.
    QString cache_;
};

TEST_F(PendingBasesCheckTest, AValidDownloadNotNewerThanTheInstalledCopyEndsTheRecord)
{
    // The installed copy is dated 2019-04-05 and the downloaded ini 2019-04-01, so the download is
    // not newer. The base counts as downloaded with nothing pending, InstallChoice becomes 2, and
    // the record 12a is emptied.
    TRemoteBase &base = AddBase(12, "2019-05-01");
    Installed(12, "2019-04-05");
    Downloaded(12, "2019-04-01");
    Record(QStringLiteral("12a"));
    manager_->VerifyBasesToInstall();
    EXPECT_TRUE(base.IsDownloaded());
    EXPECT_FALSE(base.IsDownloadPending());
    EXPECT_FALSE(base.IsInstallPending());
    EXPECT_EQ(base.InstallChoice, 2);
    EXPECT_TRUE(manager_->LoadBasesToInstall().isEmpty());
}

TEST_F(PendingBasesCheckTest, ADownloadStillToInstallKeepsTheRecord)
{
    // An installedDate of "0" gives an installed ini whose DATA holds no date. In the case where
    // the downloaded ini is dated 2019-13-45, that copy is not counted as downloaded even though
    // it is present.
    const struct {
        const char *name;
        const char *installedDate; // nullptr: not installed
        const char *downloadedIniDate;
        bool copy;
        bool downloaded;
    } cases[] = {{"not installed", nullptr, "2019-05-01", true, true},
                 {"download newer", "2019-04-05", "2019-05-01", true, true},
                 {"installed date no date", "0", "2019-05-01", true, true},
                 {"downloaded ini bad date", "2019-04-05", "2019-13-45", true, false},
                 {"no copy", "2019-04-05", "2019-05-01", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the installed Bazy folder keeps one case's installed ini from reaching the
        // next.
        testsupport::Remove(TDownloadManager::GetExeDir() + QStringLiteral("Bazy"));
        dm_->RemoteBases.clear();
        TRemoteBase &base = AddBase(15, "2019-06-01");
        if (c.installedDate)
            Installed(15, c.installedDate);
        if (c.copy)
            Downloaded(15, c.downloadedIniDate);
        // The record must survive word for word, including the entry 3r, which has no matching
        // base.
        Record(QStringLiteral("3r.15a"));
        manager_->VerifyBasesToInstall();
        EXPECT_TRUE(base.IsInstallPending());
        EXPECT_EQ(base.InstallChoice, 1);
        EXPECT_EQ(base.IsDownloaded(), c.downloaded);
        EXPECT_EQ(base.IsDownloadPending(), !c.downloaded);
        EXPECT_EQ(manager_->LoadBasesToInstall(), QStringLiteral("3r.15a"));
    }
}

// The installed date in any form the programs wrote it is read; one that no
// reader takes lets the download be installed, which then ends the record,
// instead of keeping the database pending for good.
TEST_F(PendingBasesCheckTest, InstalledDatesInEveryFormTheProgramsWrite)
{
    // 2019-4-5, dates with a time, and both dotted orders all read as 2019-04-05, which is later
    // than the 2019-04-01 download, so nothing stays pending. 2019-3-5 is earlier than the
    // download, and "sometime" and 25:00 cannot be read; all three leave the install pending.
    const struct {
        const char *installedDate;
        bool installPending;
    } cases[] = {{"2019-4-5", false},         {"2019-04-05 10:00", false}, {"2019-04-05 10:00:00", false},
                 {"5.4.2019", false},          {"5.4.2019 10:00", false},   {"2019.04.05", false},
                 {"2019-3-5", true},           {"sometime", true},          {"2019-04-05 25:00", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.installedDate);
        testsupport::Remove(TDownloadManager::GetExeDir() + QStringLiteral("Bazy"));
        dm_->RemoteBases.clear();
        TRemoteBase &base = AddBase(12, "2019-05-01");
        Installed(12, c.installedDate);
        Downloaded(12, "2019-04-01");
        Record(QStringLiteral("12a"));
        manager_->VerifyBasesToInstall();
        EXPECT_TRUE(base.IsDownloaded());
        EXPECT_FALSE(base.IsDownloadPending());
        EXPECT_EQ(base.IsInstallPending(), c.installPending);
        // The record empties exactly when nothing is left pending.
        EXPECT_EQ(manager_->LoadBasesToInstall().isEmpty(), !c.installPending);
    }
}

// The downloaded ini goes into the product with the package, so a copy
// that fails its check is no download, whatever DATA line it still holds.
TEST_F(PendingBasesCheckTest, ADownloadedIniIsCheckedAsEveryDownloadIs)
{
    const QByteArray ini = "[info]\r\nDATA=2019-05-01\r\n";
    const QByteArray digest = QCryptographicHash::hash(ini, QCryptographicHash::Md5).toHex();
    // An empty IniMD5 skips the digest comparison, but an ini with 2 << 20 = 2,097,152 extra bytes
    // still fails, so size alone rejects it. Any 32-character digest that differs fails too.
    const struct {
        const char *name;
        QByteArray bytes;
        QByteArray md5;
        bool downloaded;
    } cases[] = {{"its digest", ini, digest, true},
                 {"no digest given", ini, {}, true},
                 {"another digest", ini, QByteArray(32, 'a'), false},
                 {"larger than an ini, no digest given", ini + QByteArray(2 << 20, ';'), {}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dm_->RemoteBases.clear();
        TRemoteBase &base = AddBase(15, "2019-06-01");
        base.IniMD5 = QString::fromLatin1(c.md5);
        Installed(15, "2019-04-05");
        Downloaded(15, "2019-05-01");
        // Overwrites the ini that Downloaded just wrote with the case's bytes.
        WriteFile(cache_ + QStringLiteral("baza15.ini"), c.bytes);
        Record(QStringLiteral("15a"));
        manager_->VerifyBasesToInstall();
        EXPECT_TRUE(base.IsInstallPending());
        EXPECT_EQ(base.IsDownloaded(), c.downloaded);
        EXPECT_EQ(base.IsDownloadPending(), !c.downloaded);
        // A copy that fails the check is deleted from the cache, so whether it still exists
        // follows the downloaded flag.
        EXPECT_EQ(QFileInfo::exists(cache_ + QStringLiteral("baza15.ini")), c.downloaded);
    }
}

TEST_F(PendingBasesCheckTest, UnrecordedBasesAreLeftAndForcedOnesChosen)
{
    // Base 20 is absent from the record 99r, so the flags set beforehand are cleared and its
    // choice becomes 2. Base 21 is forced with choice 1 and ends with choice 0 and both flags set.
    // The unmatched 99r entry is kept.
    TRemoteBase &left = AddBase(20, "2019-06-01");
    left.SetInstallPending(true);
    left.SetDownloadPending(true);
    TRemoteBase &forced = AddBase(21, "2019-06-01");
    forced.Force = true;
    forced.InstallChoice = 1;
    Record(QStringLiteral("99r"));
    manager_->VerifyBasesToInstall();
    EXPECT_EQ(left.InstallChoice, 2);
    EXPECT_FALSE(left.IsInstallPending());
    EXPECT_FALSE(left.IsDownloadPending());
    EXPECT_EQ(forced.InstallChoice, 0);
    EXPECT_TRUE(forced.IsInstallPending());
    EXPECT_TRUE(forced.IsDownloadPending());
    EXPECT_EQ(manager_->LoadBasesToInstall(), QStringLiteral("99r"));
}

TEST_F(PendingBasesCheckTest, AnEmptyDownloadedIniDateIsDeleted)
{
    AddBase(12, "2019-05-01");
    Installed(12, "2019-04-05");
    Downloaded(12, "");
    // Called directly: an ini whose DATA is empty does not match, and it is deleted from the
    // folder passed in.
    EXPECT_FALSE(manager_->DoesBaseIniMatch(*dm_->RemoteBases.front(), cache_));
    EXPECT_FALSE(QFileInfo::exists(cache_ + QStringLiteral("baza12.ini")));
}

} // namespace
} // namespace installtest
