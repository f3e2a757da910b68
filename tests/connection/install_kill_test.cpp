#include "connection/local_file_ops.h"
#include "connection/remote_file.h"
#include "tests/connection/remote_file_fixture.h"
#include "tests/support/confined_changes.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace conntest {

namespace {

const QByteArray kOld("old version");
const QByteArray kNew("new version");

// In the child: the step of the copy at which it ends itself.
int killAtStep = 0;
int stepsDone = 0;

void KillAtStep(localfile::CopyStep)
{
    if (++stepsDone == killAtStep)
        ::raise(SIGKILL);
}

enum class Ending { Killed, Installed, Failed };

// Installs the record in a child process that kills itself (SIGKILL) after
// step `step` of the copy.
Ending InstallKilledAt(TRemoteFile &record, int step)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        killAtStep = step;
        localfile::SetCopyStepHook(KillAtStep);
        ::_exit(record.Install(QString()) ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return Ending::Failed;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return Ending::Killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ending::Installed : Ending::Failed;
}

} // namespace

using InstallKillTest = RemoteFileFixture;

// Whatever step of an install the process dies at, the product's file is
// there, either the old or the whole new one.
TEST_F(InstallKillTest, TargetIsOldOrNewAtEveryStep)
{
    struct Case {
        const char *what;
        bool inUse;
        int steps;
    };
    const Case cases[] = {
        {"normal install", false, 2},
        {"file in use, set aside as .old", true, 4},
    };
    TRemoteFile record = Offered(kNew);
    ASSERT_TRUE(record.DownloadDirect(Base(), true));
    const QString old = Installed() + QStringLiteral(".old");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int kills = 0;
        for (int step = 1;; ++step) {
            SCOPED_TRACE(step);
            ASSERT_LE(step, 10);
            testsupport::Remove(old);
            testsupport::WriteFile(Installed(), kOld);
            Ending ending;
            {
                std::unique_ptr<FileInUse> running;
                if (c.inUse)
                    running = std::make_unique<FileInUse>(Installed());
                ending = InstallKilledAt(record, step);
            }
            ASSERT_NE(ending, Ending::Failed);
            ASSERT_TRUE(QFileInfo(Installed()).isFile());
            const QByteArray content = testsupport::ReadFile(Installed());
            EXPECT_TRUE(content == kOld || content == kNew) << content.toStdString();
            if (ending == Ending::Killed) {
                ++kills;
                continue;
            }
            EXPECT_EQ(content, kNew);
            if (c.inUse) {
                EXPECT_EQ(testsupport::ReadFile(old), kOld);
            }
            break;
        }
        EXPECT_EQ(kills, c.steps);
    }
}

} // namespace conntest
