#include "platform/debug_trace.h"
#include "tests/support/test_environment.h"

#include <QFile>

#include <gtest/gtest.h>

using testsupport::ScopedEnv;

TEST(DebugTrace, WritesOneLinePerCallCutAt255Characters)
{
    testsupport::TestEnvironment env;
    const QString trace = env.FilePath(QStringLiteral("trace.txt"));
    ScopedEnv target("QUILLON_TRACE", QFile::encodeName(trace));
    DebugTrace("class_dm", 42, QStringLiteral("hello"));
    DebugTrace("class_dm", 7, QString(400, QLatin1Char('x')));
    const QList<QByteArray> lines = testsupport::ReadFile(trace).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QByteArray("Quillon.EXE: class_dm:42 hello"));
    EXPECT_EQ(lines[1].size(), 255);
    EXPECT_TRUE(lines[1].startsWith("Quillon.EXE: class_dm:7 xxx"));
}

TEST(DebugTrace, DroppedWhenUnset)
{
    testsupport::TestEnvironment env;
    ScopedEnv target("QUILLON_TRACE", QByteArray());
    platform::OutputDebugString(QStringLiteral("nowhere"));
    EXPECT_FALSE(QFile::exists(env.FilePath(QStringLiteral("trace.txt"))));
}
