/*
 * Runs the standalone server program as a child process in two tests. The first serves a temporary
 * folder on a free port, reads the base URL from the banner, fetches a fixture, checks the
 * per-request log line and expects a clean zero exit on SIGTERM. The second tries each bad
 * argument set in turn and expects a nonzero exit.
 */
#include "tests/server/test/curl_fetch.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace testserver {
namespace {

TEST(TestServerTool, ServesAFolderUntilTerminated)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::ofstream(dir.filePath("index-test.php").toStdString()) << "[Lumio3]\n";

    QProcess tool;
    tool.start(QStringLiteral(QUILLON_TEST_SERVER_TOOL),
               {QStringLiteral("--root"), dir.path(), QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(tool.waitForStarted());
    // With port 0 the real port is known only from the banner, the first line printed once the
    // server listens.
    ASSERT_TRUE(tool.waitForReadyRead(10000));
    const QString banner = QString::fromUtf8(tool.readLine());
    const auto match = QRegularExpression(QStringLiteral("at (http://127\\.0\\.0\\.1:\\d+/)")).match(banner);
    ASSERT_TRUE(match.hasMatch()) << banner.toStdString();
    const std::string base = match.captured(1).toStdString();

    const Fetched fetched = Fetch(base + "index-test.php");
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, "[Lumio3]\n");
    // A download-script request for a file the folder does not hold, answered with 404.
    EXPECT_EQ(Fetch(base + "download.php?file=./nothing&range=0-0").status, 404);
    ASSERT_TRUE(tool.waitForReadyRead(10000));
    // The observer's log line is the sequence, method, target and status; the first request's line
    // is read here.
    EXPECT_TRUE(tool.readLine().startsWith("1 GET /index-test.php 200"));

    tool.terminate();
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
}

TEST(TestServerTool, RefusesBadArguments)
{
    // An out-of-range port, an unknown flag and a missing root folder must each end the program
    // with a nonzero code before it serves anything.
    for (const QStringList &arguments : {QStringList{QStringLiteral("--port"), QStringLiteral("70000")},
                                         QStringList{QStringLiteral("--bogus")},
                                         QStringList{QStringLiteral("--root"), QStringLiteral("/nonexistent/x")}}) {
        QProcess tool;
        tool.start(QStringLiteral(QUILLON_TEST_SERVER_TOOL), arguments);
        ASSERT_TRUE(tool.waitForFinished(10000));
        EXPECT_NE(tool.exitCode(), 0) << arguments.join(' ').toStdString();
    }
}

} // namespace
} // namespace testserver
