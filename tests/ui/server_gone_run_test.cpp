// A whole run whose server goes away once its download has begun, and comes
// back later.
#include "tests/ui/update_run_fixture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace uitest {
namespace {

using ServerGoneRunTest = UpdateRunFixture;

// The download is tried again as the run does it, one job after another; the
// status the window shows says that the server cannot be reached, where and
// why, and that it tries again, in place of the last speed; nobody is asked
// anything. Once the server is back the module comes and goes in.
TEST_F(ServerGoneRunTest, TheWindowSaysTheServerCannotBeReachedUntilItIsBack)
{
    const int port = server_.Port();
    const QString fallBack = Url("download.php");
    std::atomic<int> ranges {0};
    dm_->SetProgressCallback([this, &ranges](int) {
        machine_->PostRunMessage();
        // The job has taken its slot and sent its log: the server goes.
        if (++ranges == 1)
            server_.Stop();
    });

    for (int turn = 0; turn < 200 && view_.downloads.size() < 3 && Turn(); ++turn) {
    }

    ASSERT_EQ(view_.downloads.size(), 3u) << "the download is tried again";
    const QString status = dm_->StatusText();
    EXPECT_TRUE(status.startsWith(QStringLiteral("The server cannot be reached (") + fallBack + QStringLiteral(": ")))
        << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("). Trying again..."))) << status.toStdString();
    EXPECT_FALSE(Trace().filter(status).isEmpty());
    EXPECT_TRUE(dialogTexts_.isEmpty()) << dialogTexts_.join(u'\n').toStdString();
    EXPECT_TRUE(dialogs_.asked.isEmpty());
    EXPECT_EQ(ReadFile(Installed()), offer_.installedModule);

    ASSERT_TRUE(server_.Start(port));
    RunToRest();
    EXPECT_EQ(ReadFile(Installed()), offer_.offeredModule);
    EXPECT_TRUE(machine_->FStepDone.all());
    EXPECT_TRUE(dialogTexts_.isEmpty());
}

} // namespace
} // namespace uitest
