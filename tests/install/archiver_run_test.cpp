#include "install/archiver_run.h"
#include "platform/file_descriptor.h"
#include "tests/support/confined_changes.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <csignal>
#include <future>
#include <map>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The running child of this thread that has become the archiver (its name is
// the stand-in's, no longer the tether's); 0 while there is none.
pid_t RunningArchiver()
{
    QFile children(QStringLiteral("/proc/thread-self/children"));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &pid : children.readAll().simplified().split(' ')) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid)));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "7zz")
            return pid_t(pid.toInt());
    }
    return 0;
}

// The descriptors a process holds: number and what it leads to.
std::map<int, QString> Descriptors(pid_t pid)
{
    std::map<int, QString> held;
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &number : QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(folder + QLatin1Char('/') + number).constData(), target, sizeof target);
        held[number.toInt()] = n > 0 ? QString::fromLocal8Bit(target, n) : QString();
    }
    return held;
}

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

// The archiver starts clean of the caller's signal state: whatever the
// starting thread blocks, ignores or handles, it gets every signal at its
// default and none blocked (a shell would unblock everything at its start:
// grep reads its own status). A stop then ends it as it ends any program.
TEST_F(ArchiverRunTest, TheArchiverGetsNoneOfTheCallersSignalState)
{
    LinkTo(QStringLiteral("/bin/grep"));
    const struct {
        const char *what;
        bool blockUser1;
        bool ignoreUser2;
        bool ignorePipe;
    } cases[] = {{"nothing blocked or ignored", false, false, false},
                 {"one blocked", true, false, false},
                 {"two ignored", false, true, true},
                 {"one blocked, two ignored", true, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sigset_t mask, old;
        sigemptyset(&mask);
        if (c.blockUser1)
            sigaddset(&mask, SIGUSR1);
        ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &mask, &old), 0);
        const auto oldUser2 = std::signal(SIGUSR2, c.ignoreUser2 ? SIG_IGN : SIG_DFL);
        const auto oldPipe = std::signal(SIGPIPE, c.ignorePipe ? SIG_IGN : SIG_DFL);
        const ArchiverOutcome outcome
            = RunArchiver({QStringLiteral("-E"), QStringLiteral("^Sig(Blk|Ign):"), QStringLiteral("/proc/self/status")}, {}, {});
        std::signal(SIGPIPE, oldPipe);
        std::signal(SIGUSR2, oldUser2);
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);

        ASSERT_TRUE(outcome.Succeeded()) << outcome.Describe().toStdString();
        // The standard signals; the C library keeps two real-time ones of
        // its own out of reach of every program.
        constexpr unsigned long long kStandard = (1ULL << 31) - 1;
        EXPECT_EQ(StatusLine(outcome.output, "SigBlk:").toULongLong(nullptr, 16) & kStandard, 0U) << outcome.output.constData();
        EXPECT_EQ(StatusLine(outcome.output, "SigIgn:").toULongLong(nullptr, 16) & kStandard, 0U) << outcome.output.constData();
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

// The archiver holds its standard three and the shared file, nothing else of
// ours: not a socket or a file opened without close-on-exec. (What it opens
// itself as it starts, its locale's files, is its own.)
TEST_F(ArchiverRunTest, TheArchiverHoldsOnlyTheDescriptorsItIsGiven)
{
    LinkTo(QStringLiteral("/bin/sleep"));
    int leaky[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, leaky), 0);
    const platform::FileDescriptor first(leaky[0]), second(leaky[1]);
    testsupport::WriteFile(env_.FilePath(QStringLiteral("shared.txt")), "shared");
    const platform::FileDescriptor shared(
        ::open(QFile::encodeName(env_.FilePath(QStringLiteral("shared.txt"))).constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(shared.get(), 0);
    for (const int kept : {-1, shared.get()}) {
        SCOPED_TRACE(kept);
        std::map<int, QString> held, ours;
        ArchiverCalls calls;
        calls.shouldStop = [&held, &ours] {
            const pid_t archiver = RunningArchiver();
            if (archiver != 0) {
                held = Descriptors(archiver);
                ours = Descriptors(::getpid());
            }
            return archiver != 0;
        };
        const ArchiverOutcome outcome = RunArchiver({QStringLiteral("30")}, {}, calls, -1, kept);
        EXPECT_TRUE(outcome.cancelled);
        ASSERT_FALSE(ours.empty());
        for (const int standard : {0, 1, 2})
            EXPECT_TRUE(held.count(standard)) << standard;
        if (kept >= 0) {
            EXPECT_EQ(held[kept], ours[kept]);
        }
        for (const auto &[number, target] : held) {
            if (number <= 2 || number == kept || target.isEmpty())
                continue;
            for (const auto &[ourNumber, ourTarget] : ours) {
                EXPECT_NE(target, ourTarget) << "the archiver's " << number << " is our " << ourNumber << ": "
                                             << target.toStdString();
            }
        }
    }
}

// Input beyond what the pipe holds is refused at once: nothing reads the pipe
// before the child starts, so writing it all first would wait for ever.
TEST_F(ArchiverRunTest, InputBeyondAPipesCapacityIsRefusedNotWaitedOn)
{
    LinkTo(QStringLiteral("/bin/cat"));
    auto done = std::make_shared<std::promise<ArchiverOutcome>>();
    std::future<ArchiverOutcome> outcome = done->get_future();
    // Detached: a run that waits for ever is left behind, not joined.
    std::thread([done] { done->set_value(RunArchiver({}, QByteArray(1 << 20, 'x'), {})); }).detach();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(outcome.get().started);
    // What fits is passed on whole.
    const ArchiverOutcome fits = RunArchiver({}, QByteArray(4096, 'y'), {});
    ASSERT_TRUE(fits.Succeeded()) << fits.Describe().toStdString();
    EXPECT_EQ(fits.output, QByteArray(4096, 'y'));
}

// The archiver dies with the process that started it, however that dies.
TEST_F(ArchiverRunTest, TheArchiverDiesWithItsStarter)
{
    LinkTo(QStringLiteral("/bin/sleep"));
    int report[2] = {-1, -1};
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const platform::FileDescriptor reader(report[0]), writer(report[1]);
    const pid_t starter = ::fork();
    if (starter == 0) {
        ArchiverCalls calls;
        calls.shouldStop = [&writer] {
            if (const pid_t archiver = RunningArchiver()) {
                [[maybe_unused]] const ssize_t n = ::write(writer.get(), &archiver, sizeof archiver);
                ::raise(SIGKILL);
            }
            return false;
        };
        RunArchiver({QStringLiteral("30")}, {}, calls);
        ::_exit(3);
    }
    ASSERT_GT(starter, 0);
    pid_t archiver = 0;
    const ssize_t got = ::read(reader.get(), &archiver, sizeof archiver);
    int status = 0;
    ASSERT_EQ(::waitpid(starter, &status, 0), starter);
    ASSERT_EQ(got, ssize_t(sizeof archiver));
    ASSERT_TRUE(WIFSIGNALED(status));
    // Gone, or a zombie waiting for whoever inherited it.
    const auto alive = [archiver] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(archiver));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
    };
    for (int wait = 0; wait < 100 && alive(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(alive());
}

} // namespace
