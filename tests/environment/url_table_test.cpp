#include "environment/url_table.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

using testsupport::ScopedEnv;

TEST(UrlTable, EntriesAreBasePlusPathWithOneSlash)
{
    ScopedEnv update("QUILLON_UPDATE_SERVER", "http://update.test:81//");
    ScopedEnv stats("QUILLON_STATS_SERVER", "http://stats.test");
    ScopedEnv host("QUILLON_DOWNLOAD_HOST", "https://dl.test/base/");
    InitUrls();
    EXPECT_EQ(UrlIndex, QStringLiteral("http://update.test:81/index-test.php"));
    EXPECT_EQ(UrlFileList, QStringLiteral("http://update.test:81/update7-test.php"));
    EXPECT_EQ(UrlBannersStyle, QStringLiteral("http://update.test:81/banery-test/BannersStyle.css"));
    EXPECT_EQ(UrlSaveLog, QStringLiteral("http://stats.test/update6/saveLog.php"));
    EXPECT_EQ(UrlShowGroups, QStringLiteral("http://stats.test/update6/showGroups.php"));
    EXPECT_EQ(UrlHostDownload, QStringLiteral("https://dl.test/base/update7/download.php"));
}

TEST(UrlTable, DefaultsPointAtTheLoopbackTestServer)
{
    ScopedEnv update("QUILLON_UPDATE_SERVER", "");
    InitUrls();
    EXPECT_TRUE(UrlGeneral.startsWith(QStringLiteral("http://127.0.0.1")));
    EXPECT_TRUE(UrlGeneral.endsWith(QStringLiteral("/update7-general.php")));
}
