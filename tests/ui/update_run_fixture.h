#pragma once

// A whole update run over the sample offer: the download manager against the
// test server, the manager's own operations and the window's fakes.
#include "connection/remote_file.h"
#include "environment/last_update.h"
#include "environment/my_setup.h"
#include "environment/url_table.h"
#include "install/install_worker.h"
#include "platform/registry.h"
#include "platform/text_lines_file.h"
#include "platform/window_messages.h"
#include "products/aplikacja.h"
#include "tests/install/install_job_fixture.h"
#include "tests/install/shell_sandbox.h"
#include "tests/support/sample_offer.h"
#include "tests/support/test_application.h"
#include "tests/ui/update_run_fakes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace uitest {

using testsupport::ReadFile;

// The discovered interiors product as it downloads and declares itself
// ready, which the product classes do not do yet; everything else is theirs.
class SampleProduct : public installtest::RangedProduct {
public:
    using RangedProduct::RangedProduct;
    bool CanInstallUpdates() override
    {
        return std::all_of(FilesToUpdate.begin(), FilesToUpdate.end(),
                           [](const TRemoteFile &file) { return file.IsDownloaded(); });
    }
};

// The manager's operations; the discovered product is the sample's stand-in.
class SampleOperations : public TManagerUpdateOperations {
public:
    int FindInstalledProducts() override
    {
        const int found = TManagerUpdateOperations::FindInstalledProducts();
        for (auto &product : RuvDM->Products)
            product = std::make_shared<SampleProduct>(product->ProductFolder);
        return found;
    }
};

class UpdateRunFixture : public installtest::DownloadManagerFixture {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication<QCoreApplication>();
        DownloadManagerFixture::SetUp();
        shell_ = std::make_unique<installtest::ShellSandbox>(env_.FilePath(QStringLiteral("home")));
        trace_ = std::make_unique<testsupport::ScopedEnv>("QUILLON_TRACE", QFile::encodeName(TracePath()));
        saved_[0] = UrlHostDownload;
        saved_[1] = UrlServerDownload;
        UrlHostDownload = Url("update7/download.php");
        UrlServerDownload = Url("download.php");
        const QString root = env_.FilePath(QStringLiteral("offer"));
        offer_.WriteProduct(dm_->ProgramFolder());
        offer_.WriteServer(root, QString::fromStdString(server_.BaseUrl()));
        server_.SetFixtureRoot(root.toStdString());
        dm_->Hooks().currentProductFolder = [] { return TDownloadManager::GetExeDir(); };
        dm_->AddCacheFolder();
        manager_->SetResumeTimer([this] { timers_.SetEnabled(EFormTimer::BeginTimer, true); });
        dm_->SetProgressCallback([this](int) { machine_->PostRunMessage(); });
        view_.onDownload = [this](int32_t jobType) { StartJob(jobType); };
        machine_ = std::make_unique<TUpdateStepMachine>(
            TUpdateRunParts {view_, Dialogs(), engine_, poster_, timers_, process_, ops_});
        machine_->StartUp();
    }
    void TearDown() override
    {
        manager_->FinishInstallThread();
        UrlHostDownload = saved_[0];
        UrlServerDownload = saved_[1];
        DownloadManagerFixture::TearDown();
    }

    QString TracePath() const { return env_.FilePath(QStringLiteral("trace.txt")); }
    // As the download window starts a job.
    void StartJob(int32_t jobType)
    {
        manager_->TakeDownloadSlot();
        if (jobType == 0)
            manager_->SendDownloadLog();
        if (jobType == 0)
            manager_->StartFilesJob();
        else
            manager_->StartBasesJob();
    }
    // Ticks while BeginTimer runs; a job that rests the machine is run to its
    // end and freed, as the download window does.
    void RunToRest(int limit = 100)
    {
        for (int i = 0; i < limit; ++i) {
            if (!Turn())
                return;
        }
        FAIL() << "the run did not come to rest";
    }
    // One turn of the run: a tick while BeginTimer runs, else the job that
    // rests the machine; false once the run rests with no job.
    bool Turn()
    {
        if (timers_.IsEnabled(EFormTimer::BeginTimer)) {
            machine_->BeginTimerTimer();
            Drain();
            return true;
        }
        if (!manager_->InstallWorker())
            return false;
        const QDeadlineTimer deadline(30000);
        while (!manager_->IsInstallThreadFinished() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            Drain();
            QThread::msleep(2);
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(manager_->IsInstallThreadFinished()) << "the job did not end";
        if (!manager_->IsInstallThreadFinished())
            return false;
        manager_->FinishInstallThread();
        return true;
    }
    // The listener's queue is short, as a socket's is: it is read as the run goes.
    void Drain()
    {
        while (auto datagram = listener_.Receive(0))
            posted_.append(datagram->section(QLatin1Char(' '), 0, 0));
    }
    QStringList Posted()
    {
        Drain();
        return posted_;
    }
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> paths;
        for (const auto &request : server_.Requests())
            paths.push_back(request.path + (request.query.empty() || request.path == "/update7/download.php"
                                                 ? std::string()
                                                 : "?" + request.query));
        return paths;
    }
    QStringList Trace() const { return LoadTextLines(TracePath()); }
    // The steps the trace names after "step: ".
    std::vector<int> Steps() const
    {
        const QStringList trace = Trace();
        std::vector<int> steps;
        for (qsizetype i = 0; i + 1 < trace.size(); ++i) {
            if (trace[i] == QStringLiteral("step: "))
                steps.push_back(trace[i + 1].toInt());
        }
        return steps;
    }
    static void WriteLastUpdate() { SaveLastUpdate(); }
    static bool LastUpdateExists()
    {
        TRegistry reg(HKEY_CURRENT_USER);
        return reg.OpenKeyReadOnly(kProgramKey) && reg.ValueExists(QStringLiteral("LastUpdate"));
    }
    static QStringList Names(std::initializer_list<const char *> names)
    {
        QStringList list;
        for (const char *name : names)
            list.append(QString::fromLatin1(name));
        return list;
    }
    QString Installed() const { return dm_->ProgramFolder() + testsupport::SampleOffer::kModule; }

    testsupport::SampleOffer offer_ = testsupport::SampleOffer::Make();
    std::unique_ptr<installtest::ShellSandbox> shell_;
    std::unique_ptr<testsupport::ScopedEnv> trace_;
    QString saved_[2];
    platform::WindowMessageListener listener_ {QStringLiteral("TFakeForm")};
    QStringList posted_;
    FakeView view_;
    FakeDialogs dialogs_;
    FakeEngine engine_;
    TFakeFormPoster poster_;
    FakeTimers timers_;
    FakeProcess process_;
    SampleOperations ops_;
    // Made in SetUp over Dialogs().
    std::unique_ptr<TUpdateStepMachine> machine_;

    // The run's dialogs: the scripted ones unless a test shows real ones.
    virtual IStartFormDialogs &Dialogs() { return dialogs_; }
};

} // namespace uitest
