/*
 * Tests how ReadServerSettings parses a reply made of "[valueN]" sections holding key=value lines
 * separated by CRLF, and what the manager derives from it. This covers the accessors' values,
 * defaults for absent keys, bad dates, the download limit and the skip switches. It also covers
 * the registry identifiers that decide whether cached replies are dropped. Each reply is served
 * through the fixture's ServeSettings and only takes effect once ReadServerSettings is called.
 * Several tests free and recreate the singleton so that no state from an earlier case carries
 * over.
 */
#include "connection/ruv_dm.h"
#include "environment/my_setup.h"
#include "platform/registry.h"
#include "tests/install/download_manager_fixture.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::WriteFile;

namespace installtest {
namespace {

// Every section holds one key, except value11, which carries the Quillon URL, size and MD5
// together.
const std::string kFullReply = "[value1]\r\nMaxDownload=5\r\n[value2]\r\nCurrentDownload=6\r\n"
                               "[value3]\r\nUpdateId=41\r\n[value4]\r\nInfoTime=30\r\n[value5]\r\nBannersId=7\r\n"
                               "[value6]\r\nLicenseDate=2024-02-29\r\n[value7]\r\nSkipBases=0\r\n"
                               "[value8]\r\nSkipFiles=1\r\n[value9]\r\nNoDelay=1\r\n"
                               "[value10]\r\nQuillonDate=2025-01-02 03:04:05\r\n"
                               "[value11]\r\nQuillonUrl=http://127.0.0.1/q.exe\r\nQuillonSize=1234\r\n"
                               "QuillonMD5=0123456789abcdef0123456789abcdef\r\n"
                               "[value12]\r\nClearLogs=0\r\n[value13]\r\nDIRVer3I6=V5_x64\r\n";

using ServerSettingsTest = DownloadManagerFixture;

TEST_F(ServerSettingsTest, EverySettingOfAGoodReply)
{
    ServeSettings(kFullReply);
    manager_->ReadServerSettings();
    const TServerSettings &read = manager_->Settings();
    EXPECT_EQ(read.UpdateId, 41);
    EXPECT_EQ(read.BannersId, 7);
    // InfoTime 30 reads back as "30000", the value times 1000; the missing-key test gives -1 as
    // "-1000" the same way.
    EXPECT_EQ(manager_->GetInfoTimeText(), QStringLiteral("30000"));
    EXPECT_EQ(read.LicenseDate, QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_FALSE(manager_->GetSkipBases());
    EXPECT_TRUE(manager_->GetSkipFiles());
    EXPECT_TRUE(manager_->GetNoDelay());
    EXPECT_EQ(manager_->GetQuillonDate(), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(manager_->GetQuillonUrl(), QStringLiteral("http://127.0.0.1/q.exe"));
    EXPECT_EQ(manager_->GetQuillonExpected().size, 1234);
    EXPECT_EQ(manager_->GetQuillonExpected().md5, QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(manager_->GetDirVer3I6(), QStringLiteral("V5_x64"));
    // CurrentDownload 6 is above MaxDownload 5, so the limit counts as reached.
    EXPECT_TRUE(manager_->IsDownloadLimitReached());
}

// A bad date keeps that one setting; everything after it is still read.
TEST_F(ServerSettingsTest, ABadDateKeepsOnlyItsOwnSetting)
{
    // Each invalid text breaks one rule: month 13, a dotted day-first form, 30 February, hour 25,
    // missing seconds, or digits without zero padding.
    const struct {
        const char *text;
        bool valid;
    } cases[] = {{"2024-13-01", false}, {"01.02.2024", false}, {"2024-02-30", false},
                 {"2024-02-01 25:00:00", false}, {"2024-02-01 10:00", false}, {"2024-2-1", false},
                 {"2024-02-01", true}, {"2024-02-01 23:59:59", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh instance per case keeps the previous case's dates from posing as the kept
        // values.
        TDownloadManager::FreeInstance();
        manager_ = TDownloadManager::GetInstance();
        // This first reply sets both dates to 2020-01-01, the value a bad date must leave in
        // place.
        ServeSettings("[value6]\r\nLicenseDate=2020-01-01\r\n[value10]\r\nQuillonDate=2020-01-01\r\n");
        manager_->ReadServerSettings();
        ServeSettings(std::string("[value6]\r\nLicenseDate=") + c.text + "\r\n[value10]\r\nQuillonDate=" + c.text +
                      "\r\n[value11]\r\nQuillonUrl=u\r\n[value13]\r\nDIRVer3I6=V9\r\n");
        // Lines are counted before the read so that only lines added by this read are compared; a
        // bad text logs two, one for each of the two date keys.
        const qsizetype logged = dm_->ProgramLogLines().filter(QStringLiteral("no date")).size();
        manager_->ReadServerSettings();
        const QDateTime expected = c.valid ? ParseServerDate(QString::fromLatin1(c.text))
                                           : QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        EXPECT_EQ(manager_->Settings().LicenseDate, expected);
        EXPECT_EQ(manager_->GetQuillonDate(), expected);
        // The URL and DIRVer3I6 come after the dates in the reply; reading them proves that a bad
        // date does not stop the read.
        EXPECT_EQ(manager_->GetQuillonUrl(), QStringLiteral("u"));
        EXPECT_EQ(manager_->GetDirVer3I6(), QStringLiteral("V9"));
        EXPECT_EQ(dm_->ProgramLogLines().filter(QStringLiteral("no date")).size() - logged, c.valid ? 0 : 2);
    }
}

TEST_F(ServerSettingsTest, MissingKeysReadAsNotReceived)
{
    ServeSettings("[value9]\r\nNoDelay=1\r\n");
    manager_->ReadServerSettings();
    const TServerSettings &read = manager_->Settings();
    // Absent numbers read as -1, absent dates are invalid, and an absent Quillon size has no value
    // at all.
    EXPECT_EQ(read.MaxDownload, -1);
    EXPECT_EQ(read.UpdateId, -1);
    EXPECT_EQ(manager_->GetInfoTimeText(), QStringLiteral("-1000"));
    EXPECT_FALSE(read.LicenseDate.isValid());
    EXPECT_TRUE(manager_->GetQuillonUrl().isEmpty());
    EXPECT_FALSE(manager_->GetQuillonExpected().size.has_value());
    EXPECT_TRUE(manager_->GetQuillonExpected().md5.isEmpty());
    EXPECT_TRUE(manager_->GetDirVer3I6().isEmpty());
    // With MaxDownload at -1 the limit is never reached.
    EXPECT_FALSE(manager_->IsDownloadLimitReached());
}

TEST_F(ServerSettingsTest, AReplyWithoutSectionsChangesNothing)
{
    // This first reply sets DIRVer3I6 to V5 and is followed by a cached index file, so that both
    // could be lost by the reply with no section.
    ServeSettings("[value13]\r\nDIRVer3I6=V5\r\n");
    manager_->ReadServerSettings();
    WriteFile(dm_->GetIndexCachePath(), "cached");
    ServeSettings("no sections here\r\n");
    manager_->ReadServerSettings();
    EXPECT_EQ(manager_->GetDirVer3I6(), QStringLiteral("V5"));
    EXPECT_TRUE(QFileInfo::exists(dm_->GetIndexCachePath()));
}

TEST_F(ServerSettingsTest, DownloadLimit)
{
    const struct {
        const char *max;
        const char *current;
        bool reached;
    } cases[] = {{"5", "5", false}, {"5", "6", true}, {"5", "", false}, {"", "6", false}, {"-2", "-1", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.max) + "/" + c.current);
        ServeSettings(std::string("[value1]\r\nMaxDownload=") + c.max + "\r\n[value2]\r\nCurrentDownload=" +
                      c.current + "\r\n");
        manager_->ReadServerSettings();
        EXPECT_EQ(manager_->IsDownloadLimitReached(), c.reached);
    }
}

TEST_F(ServerSettingsTest, SkipSwitchesStayOnNoDelayFollowsTheLatestReply)
{
    ServeSettings("[value7]\r\nSkipBases=1\r\n[value9]\r\nNoDelay=1\r\n");
    manager_->ReadServerSettings();
    ServeSettings("[value7]\r\nSkipBases=0\r\n[value9]\r\nNoDelay=0\r\n");
    manager_->ReadServerSettings();
    // SkipBases, once switched on by a reply, stays on after a reply of 0, whereas NoDelay takes
    // the latest reply's value.
    EXPECT_TRUE(manager_->GetSkipBases());
    EXPECT_FALSE(manager_->GetNoDelay());
}

TEST_F(ServerSettingsTest, CommandLineSkipsAndTheTestSwitch)
{
    const struct {
        int skipDatabases;
        bool test;
        bool skipBases;
        bool skipFiles;
    } cases[] = {{1, false, true, true}, {2, false, false, true}, {0, false, false, true}, {1, true, false, false}};
    for (const auto &c : cases) {
        // The trace key is skipDatabases times 10 plus the test flag, so 11 marks the test-mode
        // case.
        SCOPED_TRACE(c.skipDatabases * 10 + c.test);
        TDownloadManager::FreeInstance();
        ::Setup.SkipDatabases = c.skipDatabases;
        ::Setup.TestMode = c.test;
        manager_ = TDownloadManager::GetInstance();
        EXPECT_EQ(manager_->GetSkipBases(), c.skipBases);
        ServeSettings("[value8]\r\nSkipFiles=1\r\n");
        manager_->ReadServerSettings();
        EXPECT_EQ(manager_->GetSkipBases(), c.skipBases);
        EXPECT_EQ(manager_->GetSkipFiles(), c.skipFiles);
        if (c.test) {
            EXPECT_EQ(::Setup.SkipDatabases, 0);
        }
    }
}

// Replies cached for another update are dropped; the banner list follows
// its own identifier.
TEST_F(ServerSettingsTest, CachedRepliesOfAnotherUpdateAreDeleted)
{
    const struct {
        int storedInstallId; // -1: none stored
        int storedBannersId;
        const char *clearLogs;
        bool offerKept;
        bool bannersKept;
    } cases[] = {{41, 7, "0", true, true}, {41, 7, "1", false, false}, {-1, 7, "0", false, true},
                 {40, 8, "0", false, false}, {41, -1, "", true, false}};
    for (const auto &c : cases) {
        // The key is the install id times 100 plus the banners id, e.g. 4107 for the first case.
        SCOPED_TRACE(c.storedInstallId * 100 + c.storedBannersId);
        TDownloadManager::FreeInstance();
        manager_ = TDownloadManager::GetInstance();
        TRegistry reg(HKEY_CURRENT_USER);
        // The key is opened with the second argument true, so it exists for the saves below, which
        // do not make it themselves.
        ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + kBasesInstallKey, true));
        // Both values are deleted so that an earlier case's stored identifiers cannot be read in
        // this one.
        reg.DeleteValue(QStringLiteral("InstallId"));
        reg.DeleteValue(QStringLiteral("BannersId"));
        if (c.storedInstallId != -1)
            manager_->SaveInstallId(c.storedInstallId);
        if (c.storedBannersId != -1)
            manager_->WriteBannersId(c.storedBannersId);
        // The file list, base list and index caches are kept or dropped together; the banner cache
        // follows BannersId alone.
        const QString offer[] = {dm_->GetFileListCachePath(), dm_->GetBaseListCachePath(), dm_->GetIndexCachePath()};
        for (const QString &path : offer)
            WriteFile(path, "cached");
        WriteFile(dm_->GetBannerCachePath(), "cached");
        ServeSettings(std::string("[value3]\r\nUpdateId=41\r\n[value5]\r\nBannersId=7\r\n[value12]\r\nClearLogs=") +
                      c.clearLogs + "\r\n");
        manager_->ReadServerSettings();
        for (const QString &path : offer)
            EXPECT_EQ(QFileInfo::exists(path), c.offerKept) << path.toStdString();
        EXPECT_EQ(QFileInfo::exists(dm_->GetBannerCachePath()), c.bannersKept);
    }
}

TEST_F(ServerSettingsTest, IdentifiersAreNotWrittenWithoutTheKey)
{
    manager_->SaveInstallId(12);
    EXPECT_EQ(manager_->LoadInstallId(), 12);
    TRegistry reg(HKEY_CURRENT_USER);
    // Once the key is gone, SaveInstallId and WriteBannersId write nothing and do not create it,
    // so both loads give -1.
    ASSERT_TRUE(reg.DeleteKey(QLatin1Char('\\') + kBasesInstallKey));
    manager_->SaveInstallId(13);
    manager_->WriteBannersId(3);
    EXPECT_EQ(manager_->LoadInstallId(), -1);
    EXPECT_EQ(manager_->LoadBannersId(), -1);
    EXPECT_FALSE(reg.KeyExists(QLatin1Char('\\') + kBasesInstallKey));
}

} // namespace
} // namespace installtest
