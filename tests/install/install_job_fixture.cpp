/*
 * Prepares what the install-job tests share and gives them helpers to offer downloads and to watch
 * them. SetUp points the download URLs at the test server's scripts, shortens the range retry
 * policy, and registers a ranged product whose folder is the updater's own, which the
 * current-product hook also returns. Each global it changes is saved first and restored in
 * TearDown, after held ranges are released and the manager instance is freed, so no test's
 * settings reach the next. OfferBase and OfferFile put bytes in the server's store and the
 * matching entries in the remote lists. HoldRanges, PumpUntil and RequestOrder let a test stop the
 * worker inside a transfer, keep the main thread's events running, and compare the requests made.
 */
#include "tests/install/install_job_fixture.h"

#include "connection/ruv_dm.h"
#include "environment/url_table.h"
#include "tests/connection/remote_fixture.h"
#include "tests/connection/stored_program_file.h"
#include "tests/server/md5_hex.h"
#include "tests/server/range_scripts.h"

#include <QCoreApplication>
#include <QDir>

#include <thread>

namespace installtest {

// The int argument is not used. The stop flag is checked only between files here, so a stop
// request skips the remaining files and gives false.
bool RangedProduct::DownloadUpdates(int)
{
    for (TRemoteFile &file : FilesToUpdate) {
        if (RuvDM->StopRequested)
            return false;
        file.DownloadInChunks(RuvDM->CacheFolder);
    }
    return true;
}

void InstallJobFixture::SetUp()
{
    DownloadManagerFixture::SetUp();
    // These are globals that outlive the fixture, so they are saved before being overwritten and
    // put back in TearDown.
    savedHost_ = UrlHostDownload;
    savedServer_ = UrlServerDownload;
    UrlHostDownload = Url("update7/download.php");
    UrlServerDownload = Url("download.php");
    savedPolicy_ = RangeRetryPolicy();
    // RangeRetryPolicy returns a reference to the process-wide policy, so this assignment changes
    // it for every later download until TearDown restores it.
    RangeRetryPolicy() = TRangeRetryPolicy{4, 1, 4};
    product_ = std::make_shared<RangedProduct>(TDownloadManager::GetExeDir());
    dm_->Products.push_back(product_);
    // Returning the same folder the product was built with makes this product the current one.
    // EmptyJobsEndDone breaks that match on purpose.
    dm_->Hooks().currentProductFolder = [] { return TDownloadManager::GetExeDir(); };
    dm_->AddCacheFolder();
    // Instead of starting a real timer, each resume request only bumps resumed_, which tests read.
    manager_->SetResumeTimer([this] { ++resumed_; });
}

void InstallJobFixture::TearDown()
{
    // This comes first so a handler still polling in HoldRanges answers at once, rather than
    // sleeping up to its 30 seconds while the handler is removed and the manager freed.
    ReleaseRanges();
    server_.RemoveHandler(std::string(testserver::kHostScriptPath));
    TDownloadManager::FreeInstance();
    RangeRetryPolicy() = savedPolicy_;
    UrlHostDownload = savedHost_;
    UrlServerDownload = savedServer_;
    DownloadManagerFixture::TearDown();
}

TRemoteBase &InstallJobFixture::OfferBase(const QString &name, std::size_t size, int32_t choice)
{
    // The seed grows with the number of bases already listed, so two bases offered in one test get
    // different bytes.
    const std::string package = conntest::PseudoRandomBytes(size, uint32_t(dm_->RemoteBases.size() + 3));
    const auto stored = server_.Store().AddFile("bazy/" + name.toStdString(), package);
    const std::string ini = "[info]\r\nDATA=2025-01-01\r\n";
    const std::string iniPath = "/web/" + name.toStdString() + ".ini";
    server_.Serve(iniPath, testserver::Reply::Binary(ini));
    auto base = std::make_shared<TRemoteBase>();
    base->Name = name;
    base->DisplayName = QStringLiteral("Baza ") + name;
    base->Dir = QStringLiteral("Bazy");
    base->RemoteDir = QStringLiteral("bazy");
    // The sizes and MD5 come from the store's record of the file, so the download is checked
    // against exactly what the server serves.
    base->OriginalSize = int32_t(stored.size);
    base->Size = int64_t(stored.size);
    base->MD5 = QString::fromStdString(stored.md5);
    base->URL = Url(("web/" + name.toStdString()).c_str());
    base->IniURL = Url(iniPath.c_str());
    base->BaseIniName = name + QStringLiteral(".ini");
    base->IniMD5 = QString::fromStdString(testserver::Md5Hex(ini));
    base->InstallChoice = choice;
    dm_->RemoteBases.push_back(base);
    return *base;
}

TRemoteFile &InstallJobFixture::OfferFile(const QString &name, std::size_t size)
{
    const std::string plain = conntest::PseudoRandomBytes(size, uint32_t(product_->FilesToUpdate.size() + 11));
    product_->FilesToUpdate.push_back(conntest::StoredProgramFile(name, server_.Store().AddPlain(plain)));
    // This is a reference into the vector. A later OfferFile's push_back may reallocate it, so
    // callers must not keep the reference across another offer.
    return product_->FilesToUpdate.back();
}

void InstallJobFixture::HoldRanges()
{
    rangesReleased_ = false;
    // Each range request blocks its server thread, polling every 2 ms, until ReleaseRanges is
    // called or 30 seconds pass. Then it gets the normal range-script reply.
    server_.Handle(std::string(testserver::kHostScriptPath), [this](const testserver::RecordedRequest &request) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!rangesReleased_ && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return *testserver::ServeRangeScript(server_.Store(), request);
    });
}

bool InstallJobFixture::PumpUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // done is checked before each round, so a condition that is already true returns at once. The
    // extra processEvents after success delivers calls queued by the worker's last step.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Without this, calls the worker posts to the main thread, such as progress updates and
        // questions, would never run and the worker could wait forever.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QCoreApplication::processEvents();
    return true;
}

std::vector<std::string> InstallJobFixture::RequestOrder() const
{
    std::vector<std::string> order;
    for (const auto &request : server_.Requests()) {
        // For example, a settings request with query "add" becomes "?add", and a download request
        // with range 0-0 becomes "/update7/download.php 0-0".
        if (request.path == "/update7-general.php")
            order.push_back("?" + request.query);
        else if (request.path == "/saveLog.php")
            order.push_back("saveLog.php");
        else if (auto range = request.QueryParam("range"))
            order.push_back(request.path + " " + *range);
        else
            order.push_back(request.path);
    }
    return order;
}

QString InstallJobFixture::CachedBase(const QString &name) const
{
    // Databases land in the cache's Bazy subfolder and program files in Bin.
    return dm_->CacheFolder + QStringLiteral("/Bazy/") + name;
}

QString InstallJobFixture::CachedFile(const QString &name) const
{
    return dm_->CacheFolder + QStringLiteral("/Bin/") + name;
}

} // namespace installtest
