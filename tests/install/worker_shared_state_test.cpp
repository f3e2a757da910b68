// What the install worker and the main thread share: the product's file list,
// which the worker rewrites after an Ignore while the main thread reads it
// when it holds the worker, and the manager's pointer to the worker, which
// the main thread resets. Each test drives one interleaving; the build with
// -DQUILLON_SANITIZE=thread tells whether the accesses are ordered.
#include "connection/ruv_dm.h"
#include "install/install_worker.h"
#include "products/interiors_product.h"
#include "tests/install/install_job_fixture.h"
#include "tests/server/md5_hex.h"
#include "tests/support/test_application.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using testserver::Reply;

namespace installtest {
namespace {

class WorkerSharedStateTest : public InstallJobFixture {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication<QCoreApplication>();
        InstallJobFixture::SetUp();
        // The product's own download, which leaves an ignored file out.
        dm_->Products.clear();
        product = std::make_shared<TZorvFerrin>(TDownloadManager::GetExeDir());
        product->Checked = true;
        dm_->Products.push_back(product);
    }
    void TearDown() override
    {
        released_ = true;
        server_.RemoveHandler("/tiles/held.jpg");
        InstallJobFixture::TearDown();
    }

    // A tile picture fetched whole; "bad.jpg" comes damaged, so its download
    // raises and the error box is asked; "held.jpg" is answered only once
    // the test lets it go.
    void Offer(const std::string &name)
    {
        const std::string good = "tile " + name;
        TRemoteFile file;
        file.Name = QString::fromStdString(name);
        file.State = TAplikacja::OutdatedState;
        file.Size = int64_t(good.size());
        file.RemoteSize = 100;
        file.MD5 = QString::fromStdString(testserver::Md5Hex(good));
        file.URL = Url(("tiles/" + name).c_str());
        const std::string served = name == "bad.jpg" ? std::string("damaged") : good;
        if (name == "held.jpg") {
            server_.Handle("/tiles/held.jpg", [this, served](const testserver::RecordedRequest &) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!released_ && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return Reply::Binary(served);
            });
        } else {
            server_.Serve("/tiles/" + name, Reply::Binary(served));
        }
        product->FilesToUpdate.push_back(file);
    }

    const TInstallThread &Worker() const { return *manager_->InstallWorker(); }

    std::shared_ptr<TZorvFerrin> product;
    std::atomic<bool> released_ {false};
};

// The pause comes while the worker waits for the answer to its error box:
// it counts as held at once, and after the answer it goes on only through
// the gate, so the list it rewrites for the Ignore stays as the main thread
// read it until the worker is let go.
TEST_F(WorkerSharedStateTest, AHeldWorkerLeavesAFileOutOnlyOnceLetGo)
{
    Offer("next.jpg");
    Offer("bad.jpg");
    int asked = 0;
    int stateWhileHeld = -1;
    dm_->Hooks().showFileError = [&](const QString &, const QString &) {
        ++asked;
        manager_->SuspendInstallThread();
        stateWhileHeld = manager_->GetUpdateState();
        return int(FileErrorIgnore);
    };
    manager_->StartFilesJob();
    ASSERT_TRUE(PumpUntil([&] { return asked > 0 && (Worker().Gate().IsHolding() || Worker().Finished()); }));
    EXPECT_EQ(stateWhileHeld, 1);
    EXPECT_FALSE(Worker().Finished());
    ASSERT_EQ(product->FilesToUpdate.size(), 2u);
    EXPECT_EQ(manager_->GetUpdateState(), 1);

    manager_->ResumeInstallThread(false);
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(product->FilesToUpdate.size(), 1u);
    EXPECT_EQ(product->FilesToUpdate.front().Name, QStringLiteral("next.jpg"));
    EXPECT_TRUE(product->FilesToUpdate.front().IsDownloaded());
    EXPECT_EQ(asked, 1);
}

// The pause comes while the worker is inside a transfer: it returns only
// once the worker holds still at its gate, and the list read then is the
// worker's as it left it.
TEST_F(WorkerSharedStateTest, APauseReturnsOnceTheWorkerHoldsStill)
{
    Offer("held.jpg");
    Offer("next.jpg");
    manager_->StartFilesJob();
    ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(10)));
    manager_->SuspendInstallThread();
    EXPECT_TRUE(Worker().Gate().IsHolding());
    EXPECT_EQ(manager_->GetUpdateState(), 1);
    EXPECT_FALSE(product->FilesToUpdate[0].IsDownloaded());

    released_ = true;
    manager_->ResumeInstallThread(false);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(product->FilesToUpdate[0].IsDownloaded());
    EXPECT_TRUE(product->FilesToUpdate[1].IsDownloaded());
}

// The worker is freed by the main thread in the middle of a databases job:
// it never looks itself up through the manager, whose pointer goes.
TEST_F(WorkerSharedStateTest, FreeingTheWorkerInTheMiddleOfADatabasesJob)
{
    OfferBase(QStringLiteral("plytki.fdb"), 1000);
    OfferBase(QStringLiteral("rest.fdb"), 1000);
    HoldRanges();
    manager_->StartBasesJob();
    ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(10)));
    manager_->FinishInstallThread();
    EXPECT_EQ(manager_->InstallWorker(), nullptr);
    EXPECT_TRUE(dm_->StopRequested);
    EXPECT_FALSE(dm_->RemoteBases[0]->IsDownloaded());
}

} // namespace
} // namespace installtest
