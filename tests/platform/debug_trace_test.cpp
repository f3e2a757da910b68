#include "platform/debug_trace.h"
#include "tests/support/test_environment.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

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

namespace {

// What the process writes to its stderr while the object lives.
class StderrCapture {
public:
    explicit StderrCapture(const QString &file)
        : path_(file), saved_(::dup(STDERR_FILENO))
    {
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_GE(::dup2(fd, STDERR_FILENO), 0);
        ::close(fd);
    }
    ~StderrCapture() { Release(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    QByteArray Release()
    {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
        return testsupport::ReadFile(path_);
    }

private:
    QString path_;
    int saved_;
};

} // namespace

// Qt's messages go to the trace; the warnings reach stderr as well, all but
// the notes of Qt's that are no news to whoever started the run, each named
// whole (another note of the same plugin is still said); a trace on stderr
// says each line once.
TEST(DebugTrace, WarningsReachStderrAndEveryMessageTheTrace)
{
    const QByteArray own = "Registry file r.reg was damaged (line 4); kept it as r.reg.bad and started afresh\n";
    const QByteArray chatter = "This plugin does not support propagateSizeHints()\n";
    const QByteArray unknown = "This plugin does not support loading system fonts.\n";
    const QByteArray note = "a note\n";
    const struct {
        const char *name;
        const char *trace; // "file": a trace file
        QByteArray stderrText;
        QByteArray traceText;
    } cases[] = {
        {"no trace", "", own + unknown, {}},
        {"a trace file", "file", own + unknown, own + note + chatter + unknown},
        {"the trace on stderr", "-", own + note + chatter + unknown, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TestEnvironment env;
        const QString trace = env.FilePath(QStringLiteral("trace.txt"));
        ScopedEnv target("QUILLON_TRACE", QByteArray(c.trace) == "file" ? QFile::encodeName(trace) : QByteArray(c.trace));
        StderrCapture captured(env.FilePath(QStringLiteral("stderr.txt")));
        platform::TraceQtMessages();
        qWarning("%s", own.chopped(1).constData());
        qInfo("%s", note.chopped(1).constData());
        qWarning("%s", chatter.chopped(1).constData());
        qWarning("%s", unknown.chopped(1).constData());
        qInstallMessageHandler(nullptr);
        EXPECT_EQ(captured.Release(), c.stderrText);
        EXPECT_EQ(testsupport::ReadFile(trace), c.traceText);
    }
}

// Once the web engine's output goes to a trace file, what anyone else writes
// to stderr goes there, and the run's own lines still reach the stderr the
// process started with. Seen from that stderr in a process of its own.
TEST(DebugTrace, OthersStderrGoesToATraceFileAndTheRunsOwnStaysOnStderr)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TestEnvironment env;
    const QString trace = env.FilePath(QStringLiteral("trace.txt"));
    ScopedEnv target("QUILLON_TRACE", QFile::encodeName(trace));
    const testsupport::ChildTemporaryFolders children(env.FilePath(QStringLiteral("children")));
    EXPECT_EXIT(
        {
            platform::TraceQtMessages();
            const bool moved = platform::SendOthersStderrToTrace();
            std::fprintf(stderr, "[1:2:0101/000000.000000:ERROR:gl_utils.cc(1)] the engine\n");
            platform::WriteToStderr("Quillon: installed: nothing\n");
            qWarning("own warning");
            platform::WriteToStderr("moved: " + QByteArray::number(moved) + "; trace: " + testsupport::ReadFile(trace));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "^Quillon: installed: nothing\nown warning\nmoved: 1; trace: "
        "\\[1:2:0101/000000\\.000000:ERROR:gl_utils\\.cc\\(1\\)\\] the engine\nown warning\n$");
}

TEST(DebugTrace, DroppedWhenUnset)
{
    testsupport::TestEnvironment env;
    ScopedEnv target("QUILLON_TRACE", QByteArray());
    platform::OutputDebugString(QStringLiteral("nowhere"));
    EXPECT_FALSE(QFile::exists(env.FilePath(QStringLiteral("trace.txt"))));
}
