#include "install/archiver_run.h"
#include "platform/file_descriptor.h"
#include "tests/support/confined_changes.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// The line of a status file that starts with `key`.
QByteArray StatusLine(const QByteArray &status, const QByteArray &key)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed();
    }
    return {};
}

// What an archiver finds at its start, told by a stand-in for it on PATH.
class ArchiverRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(env_.FilePath(QStringLiteral("bin"))));
        path_.emplace("PATH", QFile::encodeName(env_.FilePath(QStringLiteral("bin"))));
    }

    // The stand-in: a shell script, any executable file, or a link to a
    // real program.
    void Script(const QByteArray &text) const { Executable("#!/bin/sh\nPATH=/usr/bin:/bin\n" + text); }
    void Executable(const QByteArray &content) const
    {
        testsupport::WriteFile(Program(), content);
        ASSERT_TRUE(testsupport::SetMode(Program(), 0700));
    }
    void LinkTo(const QString &program) const { ASSERT_TRUE(QFile::link(program, Program())); }
    QString Program() const { return env_.FilePath(QStringLiteral("bin/7zz")); }

    testsupport::TestEnvironment env_;
    std::optional<testsupport::ScopedEnv> path_;
};

// The child starts with every signal blocked, so that none of the caller's
// handlers runs in it before it becomes the archiver; the archiver gets the
// caller's own mask back, and what the caller ignores stays ignored. (A
// shell would unblock everything at its start: grep reads its own status.)
TEST_F(ArchiverRunTest, TheArchiverGetsTheCallersSignalMaskAndIgnoredSignals)
{
    LinkTo(QStringLiteral("/bin/grep"));
    const struct {
        const char *what;
        bool blockUser1;
        bool ignoreUser2;
    } cases[] = {{"nothing blocked or ignored", false, false}, {"one blocked, one ignored", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sigset_t mask, old;
        sigemptyset(&mask);
        if (c.blockUser1)
            sigaddset(&mask, SIGUSR1);
        ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &mask, &old), 0);
        const auto oldUser2 = std::signal(SIGUSR2, c.ignoreUser2 ? SIG_IGN : SIG_DFL);
        QFile self(QStringLiteral("/proc/thread-self/status"));
        const bool read = self.open(QIODevice::ReadOnly);
        const QByteArray callerStatus = self.readAll();
        const ArchiverOutcome outcome
            = RunArchiver({QStringLiteral("-E"), QStringLiteral("^Sig(Blk|Ign):"), QStringLiteral("/proc/self/status")}, {}, {});
        std::signal(SIGUSR2, oldUser2);
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);

        ASSERT_TRUE(read);
        ASSERT_TRUE(outcome.Succeeded()) << outcome.Describe().toStdString();
        const QByteArray blocked = StatusLine(outcome.output, "SigBlk:");
        EXPECT_EQ(blocked, StatusLine(callerStatus, "SigBlk:"));
        EXPECT_EQ(blocked.toULongLong(nullptr, 16) >> (SIGUSR1 - 1) & 1U, c.blockUser1 ? 1U : 0U);
        EXPECT_EQ(StatusLine(outcome.output, "SigIgn:").toULongLong(nullptr, 16) >> (SIGUSR2 - 1) & 1U,
                  c.ignoreUser2 ? 1U : 0U);
    }
}

// The child works in the folder given by descriptor, reads what the caller
// wrote for it, and reaches the caller's open file by its shared name; the
// caller's own descriptor stays closed on exec.
TEST_F(ArchiverRunTest, TheArchiverGetsItsFolderInputAndSharedFile)
{
    Script("echo \"Folder: $(pwd -P)\"\necho \"Input: $(cat)\"\necho \"Shared: $(cat \"$1\")\"\n");
    ASSERT_TRUE(QDir().mkpath(env_.FilePath(QStringLiteral("work"))));
    testsupport::WriteFile(env_.FilePath(QStringLiteral("shared.txt")), "the file opened");
    const platform::FileDescriptor folder(
        ::open(QFile::encodeName(env_.FilePath(QStringLiteral("work"))).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const platform::FileDescriptor opened(
        ::open(QFile::encodeName(env_.FilePath(QStringLiteral("shared.txt"))).constData(), O_RDONLY | O_CLOEXEC));
    const platform::FileDescriptor shared(::fcntl(opened.get(), F_DUPFD_CLOEXEC, 3));
    ASSERT_GE(folder.get(), 0);
    ASSERT_GE(shared.get(), 0);
    const ArchiverOutcome outcome
        = RunArchiver({SharedFileName(shared.get())}, "the password\n", {}, folder.get(), shared.get());
    ASSERT_TRUE(outcome.Succeeded()) << outcome.Describe().toStdString();
    EXPECT_EQ(StatusLine(outcome.output, "Folder:"),
              QFile::encodeName(QDir(env_.FilePath(QStringLiteral("work"))).canonicalPath()));
    EXPECT_EQ(StatusLine(outcome.output, "Input:"), "the password");
    EXPECT_EQ(StatusLine(outcome.output, "Shared:"), "the file opened");
    EXPECT_EQ(::fcntl(shared.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

// A child that cannot become the archiver (its program does not execute)
// ends at once with a failure of its own.
TEST_F(ArchiverRunTest, AChildThatCannotExecuteEndsFailed)
{
    Executable("#!/no/such/interpreter\n");
    const ArchiverOutcome outcome = RunArchiver({QStringLiteral("l")}, {}, {});
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitCode, 127);
    EXPECT_FALSE(outcome.Succeeded());
}

} // namespace
