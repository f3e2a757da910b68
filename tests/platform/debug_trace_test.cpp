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

// A unit of ours names itself by its file's base name, whatever folder or
// checkout it was compiled in.
TEST(DebugTrace, TheCallingUnitIsNamedByItsBaseName)
{
    testsupport::TestEnvironment env;
    const QString trace = env.FilePath(QStringLiteral("trace.txt"));
    ScopedEnv target("QUILLON_TRACE", QFile::encodeName(trace));
    const int line = __LINE__ + 1;
    DebugTrace(QUILLON_TRACE_UNIT, line, QStringLiteral("here"));
    EXPECT_EQ(testsupport::ReadFile(trace), QByteArray("Quillon.EXE: debug_trace_test:") + QByteArray::number(line) + " here\n");
    static_assert(platform::TraceUnitName("start_form.cpp") == "start_form");
    static_assert(platform::TraceUnitName("my_setup") == "my_setup");
    static_assert(platform::TraceUnitName("a.b.cpp") == "a.b");
}

// Qt's messages go to the trace, and with it nowhere when none is asked for.
TEST(DebugTrace, QtMessagesGoToTheTrace)
{
    testsupport::TestEnvironment env;
    const QString trace = env.FilePath(QStringLiteral("trace.txt"));
    platform::TraceQtMessages();
    {
        ScopedEnv target("QUILLON_TRACE", QFile::encodeName(trace));
        qWarning("QStandardPaths: XDG_RUNTIME_DIR not set");
    }
    {
        ScopedEnv target("QUILLON_TRACE", QByteArray());
        qWarning("not traced");
    }
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(testsupport::ReadFile(trace), QByteArray("QStandardPaths: XDG_RUNTIME_DIR not set\n"));
}

TEST(DebugTrace, DroppedWhenUnset)
{
    testsupport::TestEnvironment env;
    ScopedEnv target("QUILLON_TRACE", QByteArray());
    platform::OutputDebugString(QStringLiteral("nowhere"));
    EXPECT_FALSE(QFile::exists(env.FilePath(QStringLiteral("trace.txt"))));
}
