#include "connection/ruv_dm.h"
#include "install/install_worker.h"
#include "tests/install/install_job_fixture.h"
#include "tests/server/md5_hex.h"
#include "tests/server/range_scripts.h"
#include "tests/support/test_application.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace installtest {
namespace {

// The program-files job of a product that downloads as the product classes
// do, with a tile picture the server sends damaged, so that its download
// raises and the error box is asked for.
class FilesJobTest : public InstallJobFixture {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication<QCoreApplication>();
        InstallJobFixture::SetUp();
        dm_->Hooks().showFileError = [this](const QString &, const QString &) {
            ++asked_;
            askedOn_ = QThread::currentThread();
            return answer_;
        };
        OfferTile("bad.jpg", "damaged");
        OfferFile(QStringLiteral("a.dll"), 3000);
        OfferTile("later.jpg", "tile later.jpg");
        plain_ = std::make_shared<TZorvFerrin>(TDownloadManager::GetExeDir());
        plain_->FilesToUpdate = product_->FilesToUpdate;
        dm_->Products = {plain_};
    }
    // A tile picture fetched whole; "tile <name>" is what its MD5 says.
    void OfferTile(const std::string &name, const std::string &served)
    {
        server_.Serve("/tiles/" + name, testserver::Reply::Binary(served));
        TRemoteFile tile;
        tile.Name = QString::fromStdString(name);
        tile.State = TAplikacja::OutdatedState;
        tile.Size = int64_t(("tile " + name).size());
        tile.MD5 = QString::fromStdString(testserver::Md5Hex("tile " + name));
        tile.URL = Url(("tiles/" + name).c_str());
        product_->FilesToUpdate.push_back(tile);
    }
    QStringList Names() const
    {
        QStringList names;
        for (const TRemoteFile &file : plain_->FilesToUpdate)
            names.append(file.Name);
        return names;
    }
    // Waits, without running the event loop, until the log holds `text`.
    bool LoggedSoon(const QString &text) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (dm_->ProgramLogLines().filter(text).isEmpty()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::shared_ptr<TZorvFerrin> plain_;
    int asked_ = 0;
    QThread *askedOn_ = nullptr;
    int answer_ = FileErrorAbort;
};

// The box is shown by the main thread; Ignore there takes the file out of
// the installation, and the job goes on with the next file.
TEST_F(FilesJobTest, TheErrorBoxIsAnsweredOnTheMainThread)
{
    answer_ = FileErrorIgnore;
    manager_->StartFilesJob();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(askedOn_, QCoreApplication::instance()->thread());
    ASSERT_EQ(Names(), (QStringList {"a.dll", "later.jpg"}));
    EXPECT_TRUE(plain_->FilesToUpdate[0].IsDownloaded());
    EXPECT_TRUE(plain_->FilesToUpdate[1].IsDownloaded());
    EXPECT_EQ(dm_->ProgramLogLines().filter(QStringLiteral("'bad.jpg' is left out of this installation")).size(), 1);
    EXPECT_TRUE(manager_->IsJobDone());
}

// A stop while the question waits answers it with Abort before the main
// thread shows it: the file stays listed, and the files after it are not
// asked for.
TEST_F(FilesJobTest, AStopWithdrawsTheQuestion)
{
    answer_ = FileErrorIgnore;
    manager_->StartFilesJob();
    ASSERT_TRUE(LoggedSoon(QStringLiteral("Download of 'bad.jpg' failed")));
    manager_->InstallWorker()->Cancel();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(asked_, 0);
    ASSERT_EQ(Names(), (QStringList {"bad.jpg", "a.dll", "later.jpg"}));
    EXPECT_FALSE(plain_->FilesToUpdate[1].IsDownloaded());
    EXPECT_FALSE(plain_->FilesToUpdate[2].IsDownloaded());
    EXPECT_TRUE(server_.RequestsTo(testserver::kHostScriptPath).empty());
    EXPECT_TRUE(server_.RequestsTo("/tiles/later.jpg").empty());
    EXPECT_FALSE(manager_->IsJobDone());
}

} // namespace
} // namespace installtest
