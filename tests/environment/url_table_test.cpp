/*
 * Tests InitUrls and ServerAddressProblem, which read the update, stats and download server
 * addresses from environment variables. Each test sets the variables with ScopedEnv and only then
 * calls InitUrls or ServerAddressProblem, since the Url globals are filled from whatever the
 * environment holds at that call.
 */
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
    // An empty variable counts as unset, so the build's default loopback address is used.
    ScopedEnv update("QUILLON_UPDATE_SERVER", "");
    InitUrls();
    EXPECT_TRUE(UrlGeneral.startsWith(QStringLiteral("http://127.0.0.1")));
    EXPECT_TRUE(UrlGeneral.endsWith(QStringLiteral("/update7-general.php")));
}

TEST(UrlTable, AnAddressThatIsNoServerIsRefusedNamingItsVariable)
{
    struct Case {
        const char *variable;
        const char *value;
        bool refused;
    } cases[] = {
        {"QUILLON_UPDATE_SERVER", "garbage %% not a url", true},
        {"QUILLON_STATS_SERVER", "ftp://stats.test/", true},
        {"QUILLON_DOWNLOAD_HOST", "127.0.0.1:8765", true},
        {"QUILLON_UPDATE_SERVER", "http:///no-host", true},
        {"QUILLON_UPDATE_SERVER", "http://update.test/?a=b", true},
        {"QUILLON_UPDATE_SERVER", "HTTPS://update.test:8443/base/", false},
        {"QUILLON_STATS_SERVER", "http://[::1]:8765", false},
        {"QUILLON_DOWNLOAD_HOST", "", false},   // the build's default
    };
    // Each case sets one variable for its own scope. Refused are text with no scheme, ftp, a
    // missing host, a query string, and a host with no scheme. Accepted are upper-case HTTPS with
    // a port and path, a bracketed IPv6 address, and an empty value. A refusal message must start
    // by naming the variable and quoting its value.
    for (const Case &c : cases) {
        ScopedEnv address(c.variable, c.value);
        const QString problem = ServerAddressProblem();
        EXPECT_EQ(!problem.isEmpty(), c.refused) << c.variable << "=" << c.value << ": " << problem.toStdString();
        if (c.refused) {
            EXPECT_TRUE(problem.startsWith(QStringLiteral("The environment variable ") + QLatin1String(c.variable)
                                           + QStringLiteral(" holds \"") + QString::fromUtf8(c.value) + QLatin1Char('"')))
                << problem.toStdString();
        }
    }
}
