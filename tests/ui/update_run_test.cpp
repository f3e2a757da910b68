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

using testsupport::ReadFile;

namespace uitest {
namespace {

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

// The manager's operations; the discovered product is the sample's stand-in,
// and the program files install through the product, as the manager's
// installation hands them over.
class SampleOperations : public TManagerUpdateOperations {
public:
    SampleOperations()
    {
        installFiles = [] {
            TAplikacja *product = TDownloadManager::GetInstance()->GetCurrentApplication();
            product->Selected = true;
            product->InstallUpdates({});
        };
    }
    int FindInstalledProducts() override
    {
        const int found = TManagerUpdateOperations::FindInstalledProducts();
        for (auto &product : RuvDM->Products)
            product = std::make_shared<SampleProduct>(product->ProductFolder);
        return found;
    }
};

class UpdateRunTest : public installtest::DownloadManagerFixture {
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
        dm_->SetProgressCallback([this](int) { machine_.PostRunMessage(); });
        view_.onDownload = [this](int32_t jobType) { StartJob(jobType); };
        machine_.StartUp();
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
            if (timers_.IsEnabled(EFormTimer::BeginTimer)) {
                machine_.BeginTimerTimer();
                Drain();
                continue;
            }
            if (!manager_->InstallWorker())
                return;
            const QDeadlineTimer deadline(30000);
            while (!manager_->IsInstallThreadFinished() && !deadline.hasExpired()) {
                QCoreApplication::processEvents();
                Drain();
                QThread::msleep(2);
            }
            QCoreApplication::processEvents();
            ASSERT_TRUE(manager_->IsInstallThreadFinished());
            manager_->FinishInstallThread();
        }
        FAIL() << "the run did not come to rest";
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
    TUpdateStepMachine machine_ {TUpdateRunParts {view_, dialogs_, engine_, poster_, timers_, process_, ops_}};
};

// The request order of a run that downloads the module once.
const std::vector<std::string> kRunRequests = {
    "/update7-general.php",           // the server check
    "/update6-bazy.php?lang=1",       // the database check
    "/index-test.php",                // the files tree
    "/files-zorvferrin.php?lang=1",
    "/update7-general.php?add",       // the download window takes the slot
    "/saveLog.php?ucid=XXXXX",
    "/update7/download.php",          // one range
    "/update7-general.php?sub",       // the job's end gives it back
};

TEST_F(UpdateRunTest, AVisibleRunDownloadsAndInstallsTheNewerModule)
{
    WriteLastUpdate();
    RunToRest();
    EXPECT_EQ(machine_.FUpdateStep, EUpdateStep::Idle);
    EXPECT_TRUE(machine_.FStepDone.all());
    EXPECT_FALSE(timers_.IsEnabled(EFormTimer::BeginTimer));
    EXPECT_EQ(ReadFile(Installed()), offer_.offeredModule);
    EXPECT_EQ(view_.downloads, std::vector<int32_t> {0});
    EXPECT_EQ(dialogs_.asked, QStringList {QStringLiteral("agreement")});
    EXPECT_EQ(dialogs_.infos.size(), 1) << "the end-of-run information";
    EXPECT_EQ(Posted(), Names({"C_ALIVE", "C_UNLOCK", "C_RUN", /* the range */ "C_UNLOCK", "C_RUN", "C_LOCK",
                               "C_UNLOCK", "C_RUN", "C_UNLOCK", "C_RUN"}));
    EXPECT_EQ(Requests(), kRunRequests);
    EXPECT_EQ(Steps(), (std::vector<int> {1, 8, 9, 10, 4, 6, 3, 4, 6, 7, 14}));
    const QStringList trace = Trace();
    const qsizetype takeUp = trace.indexOf(QStringLiteral("IsDownloadOver"));
    EXPECT_GT(takeUp, trace.indexOf(QStringLiteral("asBazyCheck")));
    EXPECT_EQ(trace.value(takeUp + 1), QStringLiteral("AreFilesDownloaded"));

    EXPECT_FALSE(LastUpdateExists()) << "a download clears it";
    manager_->RecordLastUpdate();   // as the program's end does
    EXPECT_TRUE(LastUpdateExists());
}

// The engine runs while the run starts and closes during the download.
TEST_F(UpdateRunTest, ASilentRunAsksOnceTheEngineHasClosedAndANoLetsTheProgramsGo)
{
    ::Setup.Silent = true;
    view_.normal = false;
    engine_.running = true;
    view_.onDownload = [this](int32_t jobType) {
        StartJob(jobType);
        engine_.running = false;
    };
    dialogs_.answers = {false};
    RunToRest();
    EXPECT_TRUE(machine_.FStepDone.all());
    EXPECT_EQ(ReadFile(Installed()), offer_.installedModule);
    EXPECT_EQ(dialogs_.asked.size(), 1);
    EXPECT_TRUE(timers_.IsEnabled(EFormTimer::TimerCheckAccess)) << "armed while the engine ran";
    EXPECT_EQ(Posted(), Names({"C_ALIVE", "C_UNLOCK", "C_RUN", /* the range */ "C_UNLOCK", "C_RUN", "C_LOCK",
                               "C_HIDE", "C_UNLOCK", "C_UNLOCK", "C_RUN", "C_UNLOCK", "C_RUN"}));
    EXPECT_EQ(Requests(), kRunRequests);
    EXPECT_EQ(Steps(), (std::vector<int> {1, 8, 9, 10, 4, 6, 6, 7, 14}));
    manager_->RecordLastUpdate();
    EXPECT_FALSE(LastUpdateExists()) << "the module waits";
}

TEST_F(UpdateRunTest, ASilentRunToldYesShowsTheAgreementAndInstalls)
{
    ::Setup.Silent = true;
    view_.normal = false;
    dialogs_.answers = {true};
    RunToRest();
    EXPECT_TRUE(machine_.FStepDone.all());
    EXPECT_EQ(ReadFile(Installed()), offer_.offeredModule);
    EXPECT_EQ(dialogs_.asked.size(), 2);
    EXPECT_EQ(dialogs_.asked.last(), QStringLiteral("agreement"));
    EXPECT_EQ(Posted(), Names({"C_ALIVE", "C_UNLOCK", "C_RUN", "C_UNLOCK", "C_RUN", "C_LOCK", "C_HIDE", "C_LOCK",
                               "C_UNLOCK", "C_RUN", "C_UNLOCK", "C_RUN"}));
    EXPECT_FALSE(view_.balloons.isEmpty()) << "while the window was in the tray";
}

} // namespace
} // namespace uitest
