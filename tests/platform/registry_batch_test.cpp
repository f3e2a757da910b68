/*
 * Tests TRegistryBatch across two roots, running each body in a forked child so that a batch
 * waiting on its own lock fails the test instead of stopping the run. StoreText reads a root's
 * file directly, which shows what has reached disk, while TRegistry reads also see changes still
 * held in a batch. CHILD_CHECK turns a failed condition into exit status 3, since gtest failures
 * recorded in the child would not reach the parent. After the child exits, the parent reads the
 * files to check what the batches left.
 */
#include "platform/registry.h"
#include "tests/support/test_environment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

using testsupport::TestEnvironment;

namespace {

const QString kBatchKey = QStringLiteral("SOFTWARE\\VELDMARK\\Ruvenna7");

// An absent or unreadable file gives an empty array, so a contains() check then reads as not
// written yet.
QByteArray StoreText(HKEY_ROOT root)
{
    QFile file(platform::RegistryFilePath(root));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// hung is true only when the deadline killed the child; status is the exit code, 128 plus the
// signal number for a child ended by a signal, or -1 when fork failed or the child was killed.
struct ChildEnd {
    bool hung = false;
    int status = -1;
};

// Runs `body` in a child process: a lock that waits for itself would stop
// the whole test run, so a body still running after the deadline is killed
// and reported as hanging.
ChildEnd RunInChild(const std::function<int()> &body)
{
    // 3000 ticks of 10 ms give a 30 second deadline.
    constexpr int kDeadlineTicks = 3000; // of 10 ms
    // Flushing before fork keeps buffered output from being printed twice, once by each process.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return {};
    if (child == 0) {
        int status = 1;
        // An exception leaving body becomes status 2; without the catch it would unwind into the
        // child's copy of the test framework.
        try {
            status = body();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "child: %s\n", error.what());
            status = 2;
        }
        // _exit skips the atexit handlers and static destructors that belong to the parent's test
        // run, so the child's output is flushed by hand first.
        std::fflush(nullptr);
        ::_exit(status);
    }
    for (int tick = 0; tick < kDeadlineTicks; ++tick) {
        int status = 0;
        // WNOHANG lets the loop give up at the deadline, which a blocking waitpid could not.
        if (::waitpid(child, &status, WNOHANG) == child)
            return {false, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
        ::usleep(10 * 1000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child was killed with SIGKILL and reaped by the blocking waitpid, so no zombie stays; -1
    // carries no exit code.
    return {true, -1};
}

// The do/while makes the macro one statement after an if; it prints the child's line and the
// condition text and returns 3 from the body, which RunInChild reports as the exit status.
#define CHILD_CHECK(condition)                                                    \
    do {                                                                          \
        if (!(condition)) {                                                       \
            std::fprintf(stderr, "child, line %d: %s\n", __LINE__, #condition);  \
            return 3;                                                             \
        }                                                                         \
    } while (0)

} // namespace

// A batch of the local machine inside one of the current user: each root's
// changes stay in its own batch and reach its file when that batch ends.
TEST(RegistryBatch, BatchesOfTwoRootsNestInTheLockOrder)
{
    // Made before the fork so the child inherits it; the parent's reads after the child exits rely
    // on both using the same store files.
    TestEnvironment env;
    const ChildEnd end = RunInChild([] {
        {
            const TRegistryBatch userBatch(HKEY_CURRENT_USER);
            TRegistry user(HKEY_CURRENT_USER);
            CHILD_CHECK(user.OpenKey(kBatchKey, true));
            user.WriteString(QStringLiteral("Outer"), QStringLiteral("before the inner batch"));
            {
                // A machine batch opened inside a user batch is the nesting this test expects to
                // be allowed.
                const TRegistryBatch machineBatch(HKEY_LOCAL_MACHINE);
                TRegistry machine(HKEY_LOCAL_MACHINE);
                CHILD_CHECK(machine.OpenKey(kBatchKey, true));
                machine.WriteString(QStringLiteral("Inner"), QStringLiteral("machine value"));
                user.WriteString(QStringLiteral("Middle"), QStringLiteral("inside the inner batch"));
                CHILD_CHECK(machine.ReadString(QStringLiteral("Inner")) == QStringLiteral("machine value"));
                CHILD_CHECK(user.ReadString(QStringLiteral("Middle")) == QStringLiteral("inside the inner batch"));
                // While the machine batch is open its value exists only in memory, though reads
                // above already see it.
                CHILD_CHECK(!StoreText(HKEY_LOCAL_MACHINE).contains("machine value"));
            }
            // Ending the inner batch writes the machine file at once, while the outer user batch
            // is still open.
            CHILD_CHECK(StoreText(HKEY_LOCAL_MACHINE).contains("machine value"));
            user.WriteString(QStringLiteral("After"), QStringLiteral("after the inner batch"));
            // User values written during and after the inner batch are still not on disk; they
            // wait for the user batch to end.
            CHILD_CHECK(!StoreText(HKEY_CURRENT_USER).contains("inside the inner batch"));
            CHILD_CHECK(!StoreText(HKEY_CURRENT_USER).contains("after the inner batch"));
        }
        return 0;
    });
    ASSERT_FALSE(end.hung) << "nested batches of two roots wait for their own lock";
    ASSERT_EQ(end.status, 0);
    // Read in the parent after the child exited, so these values came from the files and not from
    // the child's memory.
    TRegistry user(HKEY_CURRENT_USER);
    ASSERT_TRUE(user.OpenKey(kBatchKey, false));
    EXPECT_EQ(user.ReadString(QStringLiteral("Outer")), QStringLiteral("before the inner batch"));
    EXPECT_EQ(user.ReadString(QStringLiteral("Middle")), QStringLiteral("inside the inner batch"));
    EXPECT_EQ(user.ReadString(QStringLiteral("After")), QStringLiteral("after the inner batch"));
    TRegistry machine(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(kBatchKey, false));
    EXPECT_EQ(machine.ReadString(QStringLiteral("Inner")), QStringLiteral("machine value"));
}

// Against the order two holders could wait for each other in a circle: the
// inner batch and the changes of its root are refused with a reason, and the
// outer batch goes on.
TEST(RegistryBatch, ABatchAgainstTheLockOrderIsRefused)
{
    TestEnvironment env;
    const ChildEnd end = RunInChild([] {
        {
            const TRegistryBatch machineBatch(HKEY_LOCAL_MACHINE);
            TRegistry machine(HKEY_LOCAL_MACHINE);
            CHILD_CHECK(machine.OpenKey(kBatchKey, true));
            machine.WriteString(QStringLiteral("Before"), QStringLiteral("yes"));
            QString reason;
            // A user batch inside a machine batch is refused by a throw whose message names both
            // roots.
            try {
                const TRegistryBatch userBatch(HKEY_CURRENT_USER);
            } catch (const ERegistryException &error) {
                reason = error.Message();
            }
            CHILD_CHECK(reason.contains(QStringLiteral("HKEY_CURRENT_USER")));
            CHILD_CHECK(reason.contains(QStringLiteral("inside a batch of HKEY_LOCAL_MACHINE")));
            // With the batch refused, the user root also refuses to create a key and throws on a
            // write.
            TRegistry user(HKEY_CURRENT_USER);
            CHILD_CHECK(!user.OpenKey(kBatchKey, true));
            bool refused = false;
            try {
                user.WriteString(QStringLiteral("Name"), QStringLiteral("value"));
            } catch (const ERegistryException &) {
                refused = true;
            }
            CHILD_CHECK(refused);
            // The outer machine batch keeps working after the refusal and still holds its writes
            // until it ends.
            machine.WriteString(QStringLiteral("After"), QStringLiteral("yes"));
            CHILD_CHECK(!StoreText(HKEY_LOCAL_MACHINE).contains("After"));
        }
        return 0;
    });
    ASSERT_FALSE(end.hung);
    ASSERT_EQ(end.status, 0);
    // Nothing reached the user file, neither from the refused batch nor from the refused write.
    EXPECT_TRUE(StoreText(HKEY_CURRENT_USER).isEmpty());
    TRegistry machine(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(kBatchKey, false));
    EXPECT_EQ(machine.ReadString(QStringLiteral("Before")), QStringLiteral("yes"));
    EXPECT_EQ(machine.ReadString(QStringLiteral("After")), QStringLiteral("yes"));
}

#undef CHILD_CHECK
