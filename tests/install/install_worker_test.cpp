/*
 * Runs the install worker through database and file jobs against the test server, checking the
 * requests made, the bytes cached, progress, status and log lines. A test starts a job through the
 * manager, and the worker runs apart from the main thread. RunToEnd then pumps the main event
 * loop, so progress bars and error questions posted back by the worker run there. HoldRanges and
 * the worker's gate let tests suspend the worker inside a range, then resume it, cancel it, or
 * free the manager under it. The last tests check restarts, a second start, and the manager's
 * progress and total arithmetic.
 */
#include "connection/ruv_dm.h"
#include "install/install_worker.h"
#include "tests/install/install_job_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/test_application.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using testserver::Fault;
using testserver::RequestMatch;
using testsupport::ReadFile;

namespace installtest {
namespace {

// SetUp calls this before the fixture's own SetUp, because InstallJobFixture needs the application
// object to exist first.
void EnsureApplication()
{
    testsupport::EnsureApplication<QCoreApplication>();
}

using Order = std::vector<std::string>;
// These are paths as the server records them, with a leading slash; the fixture's Url values omit
// it.
const std::string kHost = "/update7/download.php";
const std::string kServer = "/download.php";

class InstallWorkerTest : public InstallJobFixture {
protected:
    void SetUp() override
    {
        EnsureApplication();
        InstallJobFixture::SetUp();
    }
    // Waits until the worker is held at its gate in the middle of a request.
    bool HeldInTransfer()
    {
        // The shorter 10-second limit makes a worker that never reaches its gate fail fast.
        return PumpUntil([this] { return manager_->InstallWorker()->Gate().IsHolding(); }, std::chrono::seconds(10));
    }
};

TEST_F(InstallWorkerTest, DatabasesJobFetchesTheChosenDatabasesAndGivesTheSlotBack)
{
    OfferBase(QStringLiteral("plytki.fdb"), 1000);
    OfferBase(QStringLiteral("left.fdb"), 500, 2);
    RecordingBar bar;
    manager_->SetProgressBars(&bar, nullptr);
    // Taking the slot produces the "?add" request. Finishing the job gives the slot back with
    // "?sub", as the expected order shows.
    manager_->TakeDownloadSlot();
    // The module's client stays the main thread's; the worker has its own.
    dm_->HTTP().userAgent = QStringLiteral("MainThreadClient");
    manager_->StartBasesJob();
    ASSERT_TRUE(RunToEnd());
    for (const auto &request : server_.RequestsTo(kHost))
        EXPECT_EQ(request.Header("User-Agent"), "Quillon7");

    // The base offered with choice 2 makes no request at all. plytki.fdb needs a single range
    // request followed by its ini.
    EXPECT_EQ(RequestOrder(), Order({"?add", kHost + " 0-0", "/web/plytki.fdb.ini", "?sub"}));
    EXPECT_TRUE(manager_->IsJobDone());
    EXPECT_EQ(manager_->JobType, 1);
    EXPECT_EQ(manager_->BaseBytesTotal, 1000u);
    EXPECT_EQ(dm_->JobBytesDone, 1000u);
    EXPECT_TRUE(dm_->RemoteBases[0]->IsDownloaded());
    EXPECT_EQ(dm_->RemoteBases[0]->Dir, QStringLiteral("Bazy"));
    EXPECT_EQ(QFileInfo(CachedBase(QStringLiteral("plytki.fdb"))).size(), 1000);
    EXPECT_FALSE(QFileInfo::exists(CachedBase(QStringLiteral("left.fdb"))));
    // Only the start and end values reach the bar, and both arrive on the main thread.
    EXPECT_EQ(bar.values, std::vector<double>({0, 100}));
    EXPECT_TRUE(bar.onMainThread);
    const QStringList log = dm_->ProgramLogLines();
    EXPECT_TRUE(log.contains(QStringLiteral("BAZY DO POBRANIA")));
    EXPECT_TRUE(log.contains(QStringLiteral("Baza plytki.fdb")));
    EXPECT_FALSE(log.contains(QStringLiteral("Baza left.fdb")));
    EXPECT_TRUE(log.contains(QStringLiteral(" plytki.fdb")));

    // Freed, it hands over to the step machine; later downloads are not refused.
    EXPECT_TRUE(manager_->IsDownloadOver());
    // Finishing deletes the worker and asks for one resume. It leaves the stop flag clear, so
    // later downloads are not refused.
    manager_->FinishInstallThread();
    EXPECT_EQ(manager_->InstallWorker(), nullptr);
    EXPECT_EQ(resumed_, 1);
    EXPECT_FALSE(dm_->StopRequested);
}

TEST_F(InstallWorkerTest, FilesJobFetchesTheCurrentProductsFiles)
{
    OfferFile(QStringLiteral("a.dll"), 3000);
    OfferFile(QStringLiteral("b.dll"), 2000);
    manager_->StartFilesJob();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(manager_->IsJobDone());
    EXPECT_EQ(manager_->JobType, 0);
    EXPECT_TRUE(product_->Selected);
    EXPECT_EQ(dm_->Percent, 100);
    // FileTotal sums the remote sizes, while each cached file is checked against its Size.
    EXPECT_EQ(manager_->FileTotal, uint32_t(product_->FilesToUpdate[0].RemoteSize + product_->FilesToUpdate[1].RemoteSize));
    for (const TRemoteFile &file : product_->FilesToUpdate) {
        EXPECT_TRUE(file.IsDownloaded()) << file.Name.toStdString();
        EXPECT_EQ(QFileInfo(CachedFile(file.Name)).size(), file.Size);
    }
    EXPECT_TRUE(dm_->ProgramLogLines().contains(QStringLiteral("PLIKI DO POBRANIA")));
}

// Each job kind against a server that fails once in the ways it does.
TEST_F(InstallWorkerTest, JobsGetThroughServerFaults)
{
    struct Case {
        const char *name;
        Fault fault;
        // rangeRequests counts download requests: a 503 or a cut connection costs one retry, while
        // a delay is only waited out.
        std::size_t rangeRequests;
    };
    const Case cases[] = {
        {"503 then success", Fault::Status(503), 2},
        {"connection cut in the range", Fault::ResetInBody(100), 2},
        {"slow server", Fault::Delay(std::chrono::milliseconds(700)), 1},
    };
    int round = 0;
    for (const Case &c : cases) {
        for (const bool files : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (files ? ", files" : ", databases"));
            ++round;
            // A fresh name each round keeps an earlier round's cached file from counting as
            // downloaded.
            const QString name = QStringLiteral("f%1.dat").arg(round);
            server_.ClearRequests();
            dm_->RemoteBases.clear();
            product_->FilesToUpdate.clear();
            // The fault hits one download request; ClearFaults at the end of the round keeps it
            // from reaching the next case.
            server_.Fail(RequestMatch(kHost), c.fault);
            if (files)
                OfferFile(name, 4000);
            else
                OfferBase(name, 4000);
            if (files)
                manager_->StartFilesJob();
            else
                manager_->StartBasesJob();
            ASSERT_TRUE(RunToEnd());
            EXPECT_TRUE(manager_->IsJobDone());
            const TRemoteFile &item = files ? product_->FilesToUpdate[0] : *dm_->RemoteBases[0];
            EXPECT_TRUE(item.IsDownloaded());
            EXPECT_EQ(QFileInfo(files ? CachedFile(name) : CachedBase(name)).size(), 4000);
            // A database brings its ini along.
            EXPECT_EQ(server_.RequestCount(), c.rangeRequests + (files ? 0 : 1));
            // Deleting the worker here is needed because a start is ignored while a worker exists
            // (see StartingWhileAWorkerExistsDoesNothing).
            manager_->FinishInstallThread();
            server_.ClearFaults();
        }
    }
}

// A slow server: until a database's first bytes come the status names it
// and says that the server is awaited, not what the step before did. It is
// read when the server answers, before the worker can have a byte.
TEST_F(InstallWorkerTest, ADatabaseIsNamedWhileTheServerHoldsItsFirstBytes)
{
    OfferBase(QStringLiteral("plytki.fdb"), 1000);
    // This text belongs to the step before. The observer must never see it, only the text naming
    // the database.
    dm_->SetStatusText(QStringLiteral("Checking databases to download"));
    std::mutex mutex;
    QStringList seen;
    server_.Fail(RequestMatch(kHost), Fault::Delay(std::chrono::milliseconds(300)));
    // The observer runs on the server's thread as each request arrives, which is why seen is
    // guarded by the mutex.
    server_.SetObserver([&](const testserver::RecordedRequest &request, int) {
        if (request.path != kHost)
            return;
        std::lock_guard lock(mutex);
        seen.append(dm_->StatusText());
    });
    manager_->StartBasesJob();
    ASSERT_TRUE(RunToEnd());
    // Cleared before mutex and seen go out of scope, so no later request calls a lambda that
    // refers to them.
    server_.SetObserver({});
    EXPECT_TRUE(dm_->RemoteBases[0]->IsDownloaded());
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, QStringList {QStringLiteral("Downloading Baza plytki.fdb: waiting for the server...")});
}

// The host has the request and holds its reply back, so the worker is inside
// the range when the gate closes.
TEST_F(InstallWorkerTest, PausedInTheMiddleOfARangeAndResumed)
{
    // At 200000 bytes, the cache file is still short while the first range is held, which the size
    // check below relies on.
    OfferBase(QStringLiteral("plytki.fdb"), 200000);
    HoldRanges();
    manager_->StartBasesJob();
    // Waiting for the request to arrive first means the gate closes while the worker is inside the
    // transfer, not before it.
    ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(10)));
    manager_->SuspendInstallThread();
    EXPECT_TRUE(manager_->InstallWorker()->IsSuspended());
    ASSERT_TRUE(HeldInTransfer());

    // The reply comes; the held worker does not take it.
    ReleaseRanges();
    // This gives the released reply time to arrive. A worker that took it would finish or send a
    // second request.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(manager_->IsInstallThreadFinished());
    EXPECT_EQ(server_.RequestCount(), 1u);
    EXPECT_LT(QFileInfo(CachedBase(QStringLiteral("plytki.fdb"))).size(), 200000);

    // The false argument resumes the held worker rather than starting a new one. It then needs one
    // more request to finish, which makes two.
    manager_->ResumeInstallThread(false);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(manager_->IsJobDone());
    EXPECT_TRUE(dm_->RemoteBases[0]->IsDownloaded());
    EXPECT_EQ(server_.RequestCount(), 2u);
}

// A cancel opens the gate for good: the held worker leaves its transfer and
// ends without waiting for the reply.
TEST_F(InstallWorkerTest, CancelWhilePausedEndsTheWorker)
{
    OfferBase(QStringLiteral("plytki.fdb"), 1000);
    OfferBase(QStringLiteral("rest.fdb"), 1000);
    HoldRanges();
    manager_->TakeDownloadSlot();
    manager_->StartBasesJob();
    // Two requests means the "?add" for the slot and the held range.
    ASSERT_TRUE(server_.WaitForRequests(2, std::chrono::seconds(10)));
    manager_->SuspendInstallThread();
    ASSERT_TRUE(HeldInTransfer());
    manager_->InstallWorker()->Cancel();
    manager_->SuspendInstallThread(); // a cancelled worker is never held again
    ASSERT_TRUE(RunToEnd());

    EXPECT_FALSE(manager_->IsJobDone());
    EXPECT_FALSE(dm_->RemoteBases[0]->IsDownloaded());
    EXPECT_TRUE(dm_->StopRequested);
    // The cancelled worker never gives the slot back, so no "?sub" appears until the manager is
    // freed on the next line.
    EXPECT_EQ(RequestOrder(), Order({"?add", kHost + " 0-0"})); // the slot is still held
    TDownloadManager::FreeInstance();
    EXPECT_EQ(RequestOrder().back(), "?sub");
}

TEST_F(InstallWorkerTest, FreeingTheManagerEndsAHeldWorker)
{
    OfferBase(QStringLiteral("plytki.fdb"), 1000);
    HoldRanges();
    manager_->StartBasesJob();
    ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(10)));
    manager_->SuspendInstallThread();
    ASSERT_TRUE(HeldInTransfer());
    TDownloadManager::FreeInstance();
    EXPECT_TRUE(dm_->StopRequested);
}

// The question is put on the main thread, where the test's dialog answers it.
TEST_F(InstallWorkerTest, DownloadErrorQuestionIsAnsweredOnTheMainThread)
{
    struct Case {
        std::vector<int> answers;
        bool downloaded;
        std::size_t iniRequests;
    };
    // Answer 4 retries the failed ini, so it is fetched twice and the base ends downloaded. With
    // no answers the dialog gives Cancel, so there is one ini request and no download.
    const Case cases[] = {{{4}, true, 2}, {{}, false, 1}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.downloaded ? "Retry" : "Cancel");
        const QString name = QStringLiteral("b%1.fdb").arg(++round);
        dm_->RemoteBases.clear();
        OfferBase(name, 1000);
        const std::string ini = "/web/" + name.toStdString() + ".ini";
        server_.Fail(RequestMatch(ini), Fault::Status(503));
        dialogTexts_.clear();
        dialogAnswers_ = c.answers;
        QThread *asked = nullptr;
        // The recording hook is wrapped to note which thread asks, and restored after the job. The
        // wrapper captures locals by reference, so it must not stay installed.
        auto recording = dm_->Hooks().showDownloadError;
        dm_->Hooks().showDownloadError = [&](const QString &text, const QString &title) {
            asked = QThread::currentThread();
            return recording(text, title);
        };
        manager_->StartBasesJob();
        ASSERT_TRUE(RunToEnd());
        dm_->Hooks().showDownloadError = recording;
        EXPECT_EQ(asked, QCoreApplication::instance()->thread());
        ASSERT_EQ(dialogTexts_.size(), 1);
        EXPECT_TRUE(dialogTexts_[0].contains(QStringLiteral("503")));
        EXPECT_EQ(server_.RequestsTo(ini).size(), c.iniRequests);
        EXPECT_EQ(dm_->RemoteBases[0]->IsDownloaded(), c.downloaded);
        // A cancelled question still ends the job as done; only the base stays undownloaded.
        EXPECT_TRUE(manager_->IsJobDone());
        manager_->FinishInstallThread();
    }
}

// Nobody answers: a cancel ends the wait with Cancel and the question is
// never shown.
TEST_F(InstallWorkerTest, CancelReleasesAPendingQuestion)
{
    OfferBase(QStringLiteral("plytki.fdb"), 1000);
    server_.Fail(RequestMatch("/web/plytki.fdb.ini"), Fault::Status(503));
    manager_->StartBasesJob();
    ASSERT_TRUE(server_.WaitForRequests(2, std::chrono::seconds(10)));
    // The pause gives the worker time, after the failed ini, to post its question before the
    // cancel.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    manager_->InstallWorker()->Cancel();
    // WaitFor returns only once the worker's thread has ended. The processEvents after it would
    // show a question that was still queued, so the empty dialog list proves none was.
    manager_->InstallWorker()->WaitFor();
    EXPECT_TRUE(manager_->IsInstallThreadFinished());
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogTexts_.isEmpty());
    EXPECT_EQ(server_.RequestsTo("/web/plytki.fdb.ini").size(), 1u);
}

TEST_F(InstallWorkerTest, EmptyJobsEndDone)
{
    manager_->StartBasesJob();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(manager_->IsJobDone());
    EXPECT_EQ(manager_->JobType, 1);
    manager_->FinishInstallThread();

    // A program folder that holds no known product: nothing to fetch.
    OfferFile(QStringLiteral("a.dll"), 100);
    // This folder no longer matches what the current-product hook returns, so the files job finds
    // no product and sends no request.
    product_->ProductFolder = QStringLiteral("/elsewhere/");
    manager_->StartFilesJob();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(manager_->IsJobDone());
    EXPECT_EQ(manager_->JobType, 0);
    EXPECT_FALSE(product_->FilesToUpdate[0].IsDownloaded());
    EXPECT_EQ(server_.RequestCount(), 0u);
}

// A second start while a worker exists changes neither the worker nor its job.
TEST_F(InstallWorkerTest, StartingWhileAWorkerExistsDoesNothing)
{
    OfferBase(QStringLiteral("plytki.fdb"), 1000);
    HoldRanges();
    manager_->StartBasesJob();
    TInstallThread *worker = manager_->InstallWorker();
    manager_->SuspendInstallThread();
    manager_->StartFilesJob();
    EXPECT_EQ(manager_->InstallWorker(), worker);
    // Mode 2 is the databases job, as RestartRunsTheSameKindOfJobAgain also shows. The files start
    // left it unchanged.
    EXPECT_EQ(worker->GetMode(), 2);
    ReleaseRanges();
    manager_->ResumeInstallThread(false);
    ASSERT_TRUE(RunToEnd());
    // The finished worker was never freed with FinishInstallThread, so this start is ignored too
    // and JobType stays 1.
    manager_->StartBasesJob();
    EXPECT_EQ(manager_->InstallWorker(), worker);
    EXPECT_EQ(manager_->JobType, 1);
}

// A finished job restarted runs again in a new worker of the same kind, and
// the download window's timer is set going.
TEST_F(InstallWorkerTest, RestartRunsTheSameKindOfJobAgain)
{
    int windowTimer = 0;
    manager_->SetInstallTimerStarter([&] { ++windowTimer; });
    // Without a worker, a plain resume creates nothing and does not start the window's timer,
    // which is counted once below.
    manager_->ResumeInstallThread(false);
    EXPECT_EQ(manager_->InstallWorker(), nullptr);
    OfferFile(QStringLiteral("a.dll"), 100);
    manager_->StartFilesJob();
    ASSERT_TRUE(RunToEnd());
    // A restart replaces the finished worker with a new files worker (mode 1) and starts the
    // window's timer.
    manager_->ResumeInstallThread(true);
    ASSERT_NE(manager_->InstallWorker(), nullptr);
    EXPECT_EQ(manager_->InstallWorker()->GetMode(), 1);
    EXPECT_EQ(windowTimer, 1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(manager_->IsJobDone());
    manager_->FinishInstallThread();

    // Without a worker a restart fetches the databases.
    manager_->ResumeInstallThread(true);
    ASSERT_NE(manager_->InstallWorker(), nullptr);
    EXPECT_EQ(manager_->InstallWorker()->GetMode(), 2);
    ASSERT_TRUE(RunToEnd());
}

TEST_F(InstallWorkerTest, OverallPercentByMode)
{
    struct Case {
        const char *name;
        bool fileCount;
        bool unpacking;
        uint8_t current;
        uint32_t bases, files;
        std::pair<int32_t, int32_t> archive;
        int32_t itemsTotal, itemsDone;
        uint8_t expected;
    };
    // The expected values fit the byte cases as (100 done + 50% of the 400-byte item) / 1000 = 30,
    // and the unpacking case as (10 items + 5) / 20 = 75. The preset 9 stays when there is nothing
    // to compute: no file installed yet, an item complete, no totals, or an archive total of 0.
    const Case cases[] = {
        {"installed files", true, false, 3, 0, 4, {0, 0}, 0, 0, 75},
        {"no file installed yet", true, false, 0, 0, 4, {0, 0}, 0, 0, 9},
        {"unpacking", false, true, 0, 0, 0, {5, 10}, 20, 10, 75},
        {"unpacking, empty archive", false, true, 0, 0, 0, {5, 0}, 20, 10, 9},
        {"database bytes", false, false, 50, 1000, 0, {0, 0}, 0, 0, 30},
        {"file bytes", false, false, 50, 0, 1000, {0, 0}, 0, 0, 30},
        {"item complete", false, false, 100, 1000, 0, {0, 0}, 0, 0, 9},
        {"no totals", false, false, 50, 0, 0, {0, 0}, 0, 0, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dm_->TotalPercent = 9;
        dm_->Percent = c.current;
        dm_->JobBytesDone = 100;
        dm_->ItemSize = 400;
        manager_->BaseBytesTotal = c.bases;
        manager_->FileTotal = c.files;
        manager_->Unpacking = c.unpacking;
        manager_->UnpackItemsTotal = c.itemsTotal;
        manager_->UnpackItemsDone = c.itemsDone;
        manager_->ArchiveProgress = [&c] { return c.archive; };
        manager_->UpdateProgress(c.fileCount);
        EXPECT_EQ(dm_->TotalPercent, c.expected);
    }
}

TEST_F(InstallWorkerTest, TotalsBeforeAnInstallation)
{
    // ready.fdb stays in the cache, missing.fdb is deleted after the job, and left.fdb is offered
    // with choice 2. Only ready.fdb gets its items counted.
    TRemoteBase &ready = OfferBase(QStringLiteral("ready.fdb"), 1000);
    OfferBase(QStringLiteral("missing.fdb"), 1000);
    OfferBase(QStringLiteral("left.fdb"), 1000, 2);
    OfferFile(QStringLiteral("a.dll"), 10);
    OfferFile(QStringLiteral("b.dll"), 10);
    manager_->StartBasesJob();
    ASSERT_TRUE(RunToEnd());
    manager_->FinishInstallThread();
    testsupport::Remove(CachedBase(QStringLiteral("missing.fdb")));
    EXPECT_TRUE(manager_->IsBaseDownloadValid(ready));
    QStringList counted;
    manager_->ArchiveItemCount = [&](const QString &path) {
        counted.append(QFileInfo(path).fileName());
        return 7;
    };
    manager_->ComputeTotals(1);
    EXPECT_EQ(manager_->UnpackItemsTotal, 7);
    EXPECT_EQ(counted, QStringList({QStringLiteral("ready.fdb")}));
    // Here FileTotal is 2 for the two offered files, not the sum of their sizes as after a files
    // job.
    manager_->ComputeTotals(0);
    EXPECT_EQ(manager_->FileTotal, 2u);
}

} // namespace
} // namespace installtest
