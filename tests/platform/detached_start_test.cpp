/*
 * Checks StartDetached by running a shell script that records where its three standard streams
 * lead, its working folder and its arguments, then reading that record back. It also checks that a
 * program that is not there is reported as not started. The started process is not waited on, so
 * the test polls for the record file.
 */
#include "platform/detached_start.h"
#include "tests/support/confined_changes.h"
#include "tests/support/test_environment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Records where its standard streams lead, its working folder and its
// arguments one per line; the record appears whole, by a rename.
const QByteArray kRecorder = "#!/bin/sh\n"
                             "in=$(readlink /proc/$$/fd/0)\n"
                             "out=$(readlink /proc/$$/fd/1)\n"
                             "err=$(readlink /proc/$$/fd/2)\n"
                             "printf '%s\\n' \"$in\" \"$out\" \"$err\" \"$(pwd)\" \"$@\" > record.tmp\n"
                             "mv record.tmp record.txt\n";

// Polls every 10 ms for up to 30 s. The recorder writes record.tmp and then renames it, so once
// record.txt exists it is whole. An empty list means the record never appeared.
QStringList WaitForRecord(const QString &path)
{
    for (const QDeadlineTimer deadline(30000); !QFileInfo::exists(path) && !deadline.hasExpired();)
        QThread::msleep(10);
    return QString::fromUtf8(testsupport::ReadFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(DetachedStart, GetsTheNullDeviceForItsStreamsAndItsArgumentsOneByOne)
{
    testsupport::TestEnvironment env;
    const QString program = env.FilePath(QStringLiteral("recorder.sh"));
    testsupport::WriteFile(program, kRecorder);
    // The script is run by its own #! line, so it must be executable.
    ASSERT_TRUE(testsupport::SetMode(program, 0700));

    qint64 pid = 0;
    ASSERT_TRUE(platform::StartDetached(program, {QStringLiteral("/silent"), QStringLiteral("two words")}, env.Path(), &pid));
    EXPECT_GT(pid, 0);

    const QStringList expected = QStringList(3, QStringLiteral("/dev/null"))
                               + QStringList {env.Path(), QStringLiteral("/silent"), QStringLiteral("two words")};
    EXPECT_EQ(WaitForRecord(env.FilePath(QStringLiteral("record.txt"))), expected);
}

TEST(DetachedStart, AProgramThatIsNotThereIsNotStarted)
{
    testsupport::TestEnvironment env;
    EXPECT_FALSE(platform::StartDetached(env.FilePath(QStringLiteral("missing")), {}, env.Path()));
}
