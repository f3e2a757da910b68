#include "connection/remote_file.h"
#include "environment/url_table.h"
#include "platform/dos_datetime.h"
#include "products/interiors_product.h"
#include "tests/connection/remote_file_fixture.h"
#include "tests/connection/stored_program_file.h"
#include "tests/products/update_check_fixture.h"
#include "tests/server/md5_hex.h"
#include "tests/server/range_scripts.h"
#include "tests/support/confined_changes.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

using testserver::Reply;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace prodtest {
namespace {

const std::string kHost(testserver::kHostScriptPath);
const std::string kServer = "/download.php";

struct Question {
    QString text;
    QString title;
};

// A product in the updater's folder whose program files the test server
// offers through the download scripts, and as whole files at their URLs.
class DownloadTest : public UpdateCheckFixture {
protected:
    void SetUp() override
    {
        UpdateCheckFixture::SetUp();
        savedUrls_[0] = UrlHostDownload;
        savedUrls_[1] = UrlServerDownload;
        UrlHostDownload = Url("update7/download.php");
        UrlServerDownload = Url("download.php");
        savedPolicy_ = RangeRetryPolicy();
        RangeRetryPolicy() = TRangeRetryPolicy {4, 1, 4};
        dm_->Hooks().currentProductFolder = [this] { return ProductFolder(); };
        dm_->AddCacheFolder();
        dm_->Hooks().showFileError = [this](const QString &text, const QString &title) {
            questions_.push_back({text, title});
            if (boxAnswers_.empty())
                return int(FileErrorAbort);
            const int answer = boxAnswers_.front();
            boxAnswers_.erase(boxAnswers_.begin());
            return answer;
        };
        product_ = std::make_unique<TZorvFerrin>(ProductFolder());
        product_->Selected = true;
    }
    void TearDown() override
    {
        server_.RemoveHandler(kHost);
        RangeRetryPolicy() = savedPolicy_;
        UrlHostDownload = savedUrls_[0];
        UrlServerDownload = savedUrls_[1];
        UpdateCheckFixture::TearDown();
    }

    // A program file below "Bin" whose gzip copy the scripts serve and whose
    // whole copy lies at its URL.
    TRemoteFile &Offer(const QString &name)
    {
        const std::string plain = "program file " + name.toStdString() + std::string(2000, 'x');
        TRemoteFile file = conntest::StoredProgramFile(name, server_.Store().AddPlain(plain));
        server_.Serve("/files/" + name.toStdString(), Reply::Binary(plain));
        file.URL = Url(("files/" + name.toStdString()).c_str());
        file.Time = int32_t(platform::DateTimeToFileDate(At("2024-01-02 10:00:00")));
        product_->FilesToUpdate.push_back(file);
        return product_->FilesToUpdate.back();
    }
    // A remote tile picture, fetched whole from its URL; `served` differs
    // from what its MD5 says when the server sends a damaged copy.
    TRemoteFile &OfferOutdated(const QString &name, const std::string &served)
    {
        const std::string good = "tile " + name.toStdString();
        server_.Serve("/tiles/" + name.toStdString(), Reply::Binary(served));
        TRemoteFile file;
        file.Name = name;
        file.State = TAplikacja::OutdatedState;
        file.Size = int64_t(good.size());
        file.RemoteSize = 700;
        file.MD5 = QString::fromStdString(testserver::Md5Hex(good));
        file.URL = Url(("tiles/" + name.toStdString()).c_str());
        product_->FilesToUpdate.push_back(file);
        return product_->FilesToUpdate.back();
    }
    // The host script stands for a server that has lost the file's copy.
    void HostAnswersNotFound(const std::function<void()> &onRequest = {})
    {
        server_.Handle(kHost, [onRequest](const testserver::RecordedRequest &) {
            if (onRequest)
                onRequest();
            return Reply::Error(404);
        });
    }
    QString Cached(const QString &relative) const { return dm_->CacheFolder + QLatin1Char('/') + relative; }
    QStringList Names() const
    {
        QStringList names;
        for (const TRemoteFile &file : product_->FilesToUpdate)
            names.append(file.Name);
        return names;
    }
    qsizetype Logged(const QString &text, qsizetype from = 0) const
    {
        return ProgramLog().mid(from).filter(text).size();
    }

    std::unique_ptr<TZorvFerrin> product_;
    std::vector<Question> questions_;
    std::vector<int> boxAnswers_;  // answered in order; Abort when used up

private:
    QString savedUrls_[2];
    TRangeRetryPolicy savedPolicy_;
};

// Each file's share is shown as its download starts, and the file counter
// goes back to "none" at the end.
TEST_F(DownloadTest, FourFilesShowTheirSharesAsTheyStart)
{
    for (const char *name : {"a.dll", "b.dll", "c.dll", "d.dll"})
        Offer(QString::fromLatin1(name));
    std::mutex mutex;
    std::vector<std::pair<int, int>> seen;  // TotalPercent, Md5Index
    server_.Handle(kHost, [&](const testserver::RecordedRequest &request) {
        {
            std::lock_guard lock(mutex);
            seen.emplace_back(dm_->TotalPercent.load(), dm_->Md5Index.load());
        }
        return *testserver::ServeRangeScript(server_.Store(), request);
    });
    EXPECT_TRUE(product_->DownloadUpdates(0));
    server_.RemoveHandler(kHost);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>> {{25, 1}, {50, 2}, {75, 3}, {100, 4}}));
    EXPECT_EQ(dm_->Md5Index, -1);
    EXPECT_EQ(dm_->Md5Total, -1);
    for (const TRemoteFile &file : product_->FilesToUpdate) {
        EXPECT_TRUE(file.IsDownloaded()) << file.Name.toStdString();
        EXPECT_TRUE(QFileInfo(Cached(QStringLiteral("Bin/") + file.Name)).isFile());
    }
    EXPECT_TRUE(questions_.empty());
}

// A slow server: until a file's first bytes come the status names that file
// and says that the server is awaited, not what the step before did. It is
// read when the server answers, before the client can have a byte.
TEST_F(DownloadTest, EachFileIsNamedWhileTheServerHoldsItsFirstBytes)
{
    for (const char *name : {"a.dll", "b.dll"})
        Offer(QString::fromLatin1(name));
    dm_->SetStatusText(QStringLiteral("Checking files"));
    std::mutex mutex;
    QStringList seen;
    server_.Fail(testserver::RequestMatch(kHost), testserver::Fault::Delay(std::chrono::milliseconds(300)), 1, 0);
    server_.SetObserver([&](const testserver::RecordedRequest &request, int) {
        if (request.path != kHost)
            return;
        std::lock_guard lock(mutex);
        seen.append(dm_->StatusText());
    });
    EXPECT_TRUE(product_->DownloadUpdates(0));
    server_.SetObserver({});
    server_.ClearFaults();
    EXPECT_EQ(seen, (QStringList {QStringLiteral("Downloading a.dll: waiting for the server..."),
                                  QStringLiteral("Downloading b.dll: waiting for the server...")}));
}

TEST_F(DownloadTest, AProductNotSelectedDownloadsNothing)
{
    Offer(QStringLiteral("a.dll"));
    product_->Selected = false;
    EXPECT_TRUE(product_->DownloadUpdates(0));
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_EQ(dm_->Md5Index, -1);
    EXPECT_EQ(Names(), QStringList {"a.dll"});
}

// A file the server has lost goes through every fall-back while the server
// can be reached; being offline, or a stop during the resume, ends them.
TEST_F(DownloadTest, OfflineOrAStopEndsTheFallbacks)
{
    const struct {
        const char *name;
        bool online;
        bool stop;
        std::size_t hostRequests;
        std::size_t directRequests;
    } cases[] = {
        {"online", true, false, 8, 1},
        {"offline", false, false, 4, 0},
        {"stop", true, true, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server_.ClearRequests();
        dm_->StopRequested = false;
        online_->online = c.online;
        dm_->CheckOnlineState();
        product_->FilesToUpdate.clear();
        const TRemoteFile &file = Offer(QStringLiteral("lost.dll"));
        server_.Serve("/files/lost.dll", Reply::Error(404));
        const bool stop = c.stop;
        HostAnswersNotFound([this, stop] {
            if (stop)
                dm_->StopRequested = true;
        });
        EXPECT_FALSE(product_->DownloadUpdates(0));
        EXPECT_EQ(server_.RequestsTo(kHost).size(), c.hostRequests);
        EXPECT_EQ(server_.RequestsTo(kServer).size(), 0u);  // a 404 is no reason to change hosts
        EXPECT_EQ(server_.RequestsTo("/files/lost.dll").size(), c.directRequests);
        EXPECT_FALSE(file.IsDownloaded());
        EXPECT_EQ(Names(), QStringList {"lost.dll"});
    }
}

// A failed file does not stop the others; it stays listed, so the test
// before the installation passes the others, and the installation ends at
// it with the third left for the next run.
TEST_F(DownloadTest, TheSecondOfThreeFilesFails)
{
    Offer(QStringLiteral("a.dll"));
    TRemoteFile &lost = Offer(QStringLiteral("b.dll"));
    lost.MD5 = QString(32, u'0');  // the host has no copy under this digest
    server_.Serve("/files/b.dll", Reply::Error(404));
    Offer(QStringLiteral("c.dll"));
    WriteFile(ProductFolder() + QStringLiteral("Bin/b.dll"), "old b.dll");

    EXPECT_FALSE(product_->DownloadUpdates(0));
    EXPECT_EQ(Names(), (QStringList {"a.dll", "b.dll", "c.dll"}));
    EXPECT_EQ(Logged(QStringLiteral("Download of './_cache/00000000000000000000000000000000.gz' given up")), 2);
    EXPECT_EQ(dialogTexts_.size(), 1);  // the last fall-back's request
    EXPECT_TRUE(questions_.empty());

    EXPECT_TRUE(product_->CanInstallUpdates());
    EXPECT_FALSE(product_->InstallUpdates({}));
    EXPECT_EQ(ReadFile(ProductFolder() + QStringLiteral("Bin/b.dll")), "old b.dll");
    EXPECT_TRUE(QFileInfo(ProductFolder() + QStringLiteral("Bin/a.dll")).isFile());
    EXPECT_FALSE(QFileInfo::exists(ProductFolder() + QStringLiteral("Bin/c.dll")));
    EXPECT_EQ(Names(), (QStringList {"b.dll", "c.dll"}));
    EXPECT_EQ(Logged(QStringLiteral("Instalowanie pliku 'Bin/b.dll' zakonczone niepowodzeniem")), 1);
}

// Each file that did not come is named for the run's report with why: the
// last answer and the address that gave it, or the error the file raised,
// on one line. Offline, the ranges' script gave the last answer.
TEST_F(DownloadTest, EachFileThatDidNotComeIsNamedWithWhy)
{
    Offer(QStringLiteral("a.dll"));
    TRemoteFile &lost = Offer(QStringLiteral("b.dll"));
    lost.MD5 = QString(32, u'0');  // the host has no copy under this digest
    server_.Serve("/files/b.dll", Reply::Error(404));
    OfferOutdated(QStringLiteral("bad.jpg"), "damaged");

    EXPECT_FALSE(product_->DownloadUpdates(0));
    ASSERT_EQ(product_->DownloadFailures.size(), 2) << product_->DownloadFailures.join('|').toStdString();
    EXPECT_EQ(product_->DownloadFailures[0],
              QStringLiteral("b.dll (download: HTTP/1.1 404 Not Found from %1)").arg(Url("files/b.dll")));
    EXPECT_TRUE(product_->DownloadFailures[1].startsWith(QStringLiteral("bad.jpg (download: CRC of file '")))
        << product_->DownloadFailures[1].toStdString();
    EXPECT_FALSE(product_->DownloadFailures[1].contains(QLatin1Char('\n')));

    online_->online = false;
    dm_->CheckOnlineState();
    product_->FilesToUpdate.erase(product_->FilesToUpdate.begin() + 2);
    EXPECT_FALSE(product_->DownloadUpdates(0));
    EXPECT_EQ(product_->DownloadFailures,
              QStringList {QStringLiteral("b.dll (download: HTTP/1.1 404 Not Found from %1)").arg(UrlHostDownload)});
}

// A tile picture is one plain request, and its bytes count as transferred
// whether or not it came.
TEST_F(DownloadTest, AnOutdatedRecordIsOnePlainRequest)
{
    OfferOutdated(QStringLiteral("ok.jpg"), "tile ok.jpg");
    OfferOutdated(QStringLiteral("gone.jpg"), "");
    server_.Serve("/tiles/gone.jpg", Reply::Error(404));
    dm_->JobBytesDone = 0;
    EXPECT_FALSE(product_->DownloadUpdates(0));
    EXPECT_EQ(dm_->JobBytesDone, 1400u);
    EXPECT_EQ(server_.RequestsTo("/tiles/ok.jpg").size(), 1u);
    EXPECT_EQ(server_.RequestsTo("/tiles/gone.jpg").size(), 1u);
    EXPECT_EQ(server_.RequestsTo(kHost).size(), 0u);
    EXPECT_EQ(ReadFile(Cached(QStringLiteral("ok.jpg"))), "tile ok.jpg");
}

// A damaged tile picture raises; the box decides. Retry gives the file the
// ranged downloads' attempts before asking again, and Ignore leaves the
// file out instead of counting it as downloaded.
TEST_F(DownloadTest, TheErrorBoxDecidesAfterADownloadRaised)
{
    const struct {
        const char *name;
        std::vector<int> answers;
        int goodFrom;  // the request from which the server sends a good copy; 0: never
        bool result;
        int questions;
        int requests;
        QStringList left;
    } cases[] = {
        {"Abort", {FileErrorAbort}, 0, false, 1, 1, {"bad.jpg", "next.jpg"}},
        {"Ignore", {FileErrorIgnore}, 0, false, 1, 1, {"next.jpg"}},
        {"Retry, then Abort", {FileErrorRetry, FileErrorAbort}, 0, false, 2, 5, {"bad.jpg", "next.jpg"}},
        {"Retry mends it", {FileErrorRetry}, 3, true, 1, 3, {"bad.jpg", "next.jpg"}},
        {"no box: Abort", {}, 0, false, 1, 1, {"bad.jpg", "next.jpg"}},  // last: it takes the box away
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype logged = ProgramLog().size();
        testsupport::Remove(Cached(QStringLiteral("bad.jpg")));
        questions_.clear();
        boxAnswers_ = c.answers;
        product_->FilesToUpdate.clear();
        OfferOutdated(QStringLiteral("bad.jpg"), "damaged");
        OfferOutdated(QStringLiteral("next.jpg"), "tile next.jpg");
        std::atomic<int> requests {0};
        const int goodFrom = c.goodFrom;
        server_.Handle("/tiles/bad.jpg", [&requests, goodFrom](const testserver::RecordedRequest &) {
            const int n = ++requests;
            return Reply::Binary(goodFrom != 0 && n >= goodFrom ? "tile bad.jpg" : "damaged");
        });
        if (c.answers.empty())
            dm_->Hooks().showFileError = nullptr;

        EXPECT_EQ(product_->DownloadUpdates(0), c.result);
        server_.RemoveHandler("/tiles/bad.jpg");
        EXPECT_EQ(requests.load(), c.requests);
        EXPECT_EQ(Names(), c.left);
        EXPECT_TRUE(product_->FilesToUpdate.back().IsDownloaded());
        if (!c.answers.empty()) {
            ASSERT_EQ(int(questions_.size()), c.questions);
            EXPECT_TRUE(questions_[0].text.startsWith(QStringLiteral("CRC of file")));
            EXPECT_EQ(questions_[0].title, ProductText(0));
        }
        EXPECT_EQ(Logged(QStringLiteral("Download of 'bad.jpg' failed: CRC of file"), logged), qsizetype(c.questions));
        EXPECT_EQ(Logged(QStringLiteral("'bad.jpg' is left out of this installation"), logged),
                  qsizetype(c.left.size() == 1 ? 1 : 0));
        EXPECT_EQ(QFileInfo::exists(Cached(QStringLiteral("bad.jpg"))), c.result);
    }
}

// The pre-install test passes the first file though the second has no
// download at all; a bad download is deleted by the first test only.
TEST_F(DownloadTest, TheTestBeforeTheInstallation)
{
    const QByteArray good = "new a.dll";
    TRemoteFile a;
    a.Name = QStringLiteral("a.dll");
    a.Size = good.size();
    a.MD5 = QString::fromStdString(testserver::Md5Hex(good.toStdString()));
    TRemoteFile b = a;
    b.Name = QStringLiteral("b.dll");
    product_->FilesToUpdate = {a, b};
    WriteFile(Cached(QStringLiteral("a.dll")), good);
    ASSERT_TRUE(testsupport::SetMode(Cached(QStringLiteral("a.dll")), 0400));
    EXPECT_TRUE(product_->CanInstallUpdates());
    EXPECT_TRUE(product_->FilesToUpdate[0].IsDownloaded());
    EXPECT_TRUE(QFileInfo(Cached(QStringLiteral("a.dll"))).isWritable());
    QStringList log = ProgramLog();
    const qsizetype start = log.indexOf(QRegularExpression(QStringLiteral(".* Testujemy pliki do instalacji $")));
    ASSERT_GE(start, 0);
    EXPECT_EQ(log.mid(start + 1), (QStringList {" mozna instalowac: ", "a.dll"}));

    // The second run of the test finds the bad copy gone and leaves the
    // one fetched again alone.
    WriteFile(Cached(QStringLiteral("b.dll")), "damaged");
    product_->FilesToUpdate = {b};
    EXPECT_FALSE(product_->CanInstallUpdates());
    EXPECT_FALSE(QFileInfo::exists(Cached(QStringLiteral("b.dll"))));
    EXPECT_TRUE(product_->FilesToUpdate[0].TestFlag);
    WriteFile(Cached(QStringLiteral("b.dll")), "damaged again");
    EXPECT_FALSE(product_->CanInstallUpdates());
    EXPECT_TRUE(QFileInfo::exists(Cached(QStringLiteral("b.dll"))));
    log = ProgramLog();
    EXPECT_EQ(log.filter(QStringLiteral(" nie mozna instalowac: b.dll")).size(), 2);
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList {" nie mozna instalowac: b.dll", "b.dll"}));
}

// A copy somebody holds may still be being written: it is not installable,
// and neither judged nor deleted.
TEST_F(DownloadTest, ACopyInUseIsKept)
{
    TRemoteFile file;
    file.Name = QStringLiteral("held.dll");
    file.Size = 7;
    file.MD5 = QString::fromStdString(testserver::Md5Hex("new dll"));
    product_->FilesToUpdate = {file};
    WriteFile(Cached(file.Name), "damaged");
    {
        const conntest::FileInUse held(Cached(file.Name));
        EXPECT_FALSE(product_->CanInstallUpdates());
    }
    EXPECT_EQ(ReadFile(Cached(file.Name)), "damaged");
    EXPECT_FALSE(product_->FilesToUpdate[0].TestFlag);
    EXPECT_EQ(Logged(QStringLiteral("nie mozna instalowac")), 0);
    EXPECT_EQ(ProgramLog().back(), QStringLiteral("held.dll"));
}

} // namespace
} // namespace prodtest
