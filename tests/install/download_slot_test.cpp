/*
 * Checks the shared download slot, which the manager takes with an "add" query and gives back with
 * a "sub" query to update7-general.php, and the download log sent to saveLog.php. SlotQueries
 * lists the query of every request to the settings path in arrival order, so each test compares
 * the whole sequence, not just the last request.
 */
#include "connection/ruv_dm.h"
#include "tests/install/download_manager_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace installtest {
namespace {

class DownloadSlotTest : public DownloadManagerFixture {
protected:
    std::vector<std::string> SlotQueries() const
    {
        std::vector<std::string> queries;
        for (const auto &request : server_.RequestsTo("/update7-general.php"))
            queries.push_back(request.query);
        return queries;
    }
    using Queries = std::vector<std::string>;
};

TEST_F(DownloadSlotTest, TakenOnceForTwoJobsAndGivenBackWhenAJobEnds)
{
    // A second take while the slot is held sends nothing. SetJobDone(false) gives nothing back,
    // and SetJobDone(true) followed by a release sends exactly one "sub".
    manager_->TakeDownloadSlot();
    manager_->TakeDownloadSlot();
    EXPECT_TRUE(manager_->IsSlotTaken());
    EXPECT_EQ(SlotQueries(), Queries({"add"}));
    manager_->SetJobDone(false);
    EXPECT_EQ(SlotQueries(), Queries({"add"}));
    manager_->SetJobDone(true);
    manager_->ReleaseDownloadSlot();
    EXPECT_FALSE(manager_->IsSlotTaken());
    EXPECT_EQ(SlotQueries(), Queries({"add", "sub"}));
}

TEST_F(DownloadSlotTest, NothingToGiveBackWithoutTheSlot)
{
    // Releasing, cancelling or freeing without the slot sends no request at all.
    manager_->ReleaseDownloadSlot();
    manager_->CancelJob();
    TDownloadManager::FreeInstance();
    EXPECT_TRUE(SlotQueries().empty());
}

TEST_F(DownloadSlotTest, GivenBackWhenTheJobIsCancelled)
{
    manager_->TakeDownloadSlot();
    manager_->CancelJob();
    EXPECT_EQ(SlotQueries(), Queries({"add", "sub"}));
    // Freeing after a cancel sends no second "sub", since the slot is already back.
    TDownloadManager::FreeInstance();
    EXPECT_EQ(SlotQueries(), Queries({"add", "sub"}));
}

TEST_F(DownloadSlotTest, GivenBackWhenTheManagerIsDeletedHoldingIt)
{
    manager_->TakeDownloadSlot();
    TDownloadManager::FreeInstance();
    EXPECT_EQ(SlotQueries(), Queries({"add", "sub"}));
}

// A run closed in the middle of its download: the connection module takes
// no more requests, but the slot still goes back.
TEST_F(DownloadSlotTest, GivenBackWhenTheManagerIsDeletedAsTheApplicationTerminates)
{
    manager_->TakeDownloadSlot();
    // Even when the application reports it is terminating, freeing the manager still returns the
    // slot.
    RuvDM->Hooks().terminating = [] { return true; };
    TDownloadManager::FreeInstance();
    EXPECT_EQ(SlotQueries(), Queries({"add", "sub"}));
}

// The worker ends a job while the main thread closes: one "?sub" between them.
TEST_F(DownloadSlotTest, OneReleaseWhenWorkerAndMainThreadBothGiveBack)
{
    manager_->TakeDownloadSlot();
    // Both threads give back at once, yet only one "sub" may reach the server.
    std::thread worker([this] { manager_->SetJobDone(true); });
    manager_->ReleaseDownloadSlot();
    worker.join();
    EXPECT_EQ(SlotQueries(), Queries({"add", "sub"}));
}

TEST_F(DownloadSlotTest, FailedRequestsStillTakeAndGiveBack)
{
    // With status 500 on the take and on the release, the slot state still changes each time and
    // no dialog text is shown.
    server_.Fail("/update7-general.php", testserver::Fault::Status(500));
    manager_->TakeDownloadSlot();
    EXPECT_TRUE(manager_->IsSlotTaken());
    server_.Fail("/update7-general.php", testserver::Fault::Status(500));
    manager_->ReleaseDownloadSlot();
    EXPECT_FALSE(manager_->IsSlotTaken());
    EXPECT_TRUE(dialogTexts_.isEmpty());
}

TEST_F(DownloadSlotTest, DownloadLogNamesTheClientEncoded)
{
    const struct {
        QString id;
        std::string sent;
    } cases[] = {{QString(), "XXXXX"},
                 {QStringLiteral("AB12"), "AB12"},
                 {QStringLiteral("a&b=c"), "a&b=c"},
                 {QStringLiteral(u"Zażółć"), "Za\xBF\xF3\xB3\xE6"}};  // the ANSI code page's bytes
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        server_.ClearRequests();
        dm_->ClientId = c.id;
        manager_->SendDownloadLog();
        const auto requests = server_.RequestsTo("/saveLog.php");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].QueryParam("ucid"), c.sent);
        EXPECT_EQ(requests[0].query.find("&"), std::string::npos);
    }
}

} // namespace
} // namespace installtest
