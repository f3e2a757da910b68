#include "install/install_worker.h"
#include "tests/install/install_job_fixture.h"
#include "tests/support/test_application.h"
#include "ui/install_worker_pause.h"

#include <gtest/gtest.h>

namespace installtest {
namespace {

class InstallWorkerPauseTest : public InstallJobFixture {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication<QCoreApplication>();
        InstallJobFixture::SetUp();
    }
    TInstallWorkerPause pause_;
};

// The notice holds only a worker that runs and that nobody held before it,
// so its resume never lets go of someone else's pause.
TEST_F(InstallWorkerPauseTest, HoldsOnlyARunningWorkerAndLetsItFinish)
{
    EXPECT_FALSE(pause_.Pause());
    OfferBase(QStringLiteral("plytki.fdb"), 200000);
    HoldRanges();
    manager_->StartBasesJob();
    ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(10)));

    EXPECT_TRUE(pause_.Pause());
    EXPECT_TRUE(manager_->InstallWorker()->IsSuspended());
    EXPECT_FALSE(pause_.Pause());
    ReleaseRanges();
    pause_.Resume();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(dm_->RemoteBases[0]->IsDownloaded());
    EXPECT_FALSE(pause_.Pause());
}

} // namespace
} // namespace installtest
