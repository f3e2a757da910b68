// The assembled program without a display: nobody closes its window, so the
// run must end by itself and say on stderr what it did and why it stopped.
// Every server address is the test server's, a closed port on this machine
// or a name under .invalid: nothing leaves the machine.
#include "tests/app/program_run.h"

#include "tests/app/served_offer.h"
#include "tests/server/test_server.h"
#include "tests/support/confined_changes.h"
#include "tests/support/sample_offer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace apptest {
namespace {

constexpr const char *kServerVariables[] = {"QUILLON_UPDATE_SERVER", "QUILLON_STATS_SERVER", "QUILLON_DOWNLOAD_HOST"};

class UnattendedRun : public testing::Test {
protected:
    void SetUp() override
    {
        program_.InstallProgram();
        // Nobody is there to close it.
        program_.CloseWindowWhen([] { return false; });
    }
    void WithProduct()
    {
        offer_.WriteProduct(program_.Path());
        offer_.AcceptLicence(program_.Path());
    }
    void PointServersAt(const QByteArray &address)
    {
        servers_.clear();
        for (const char *name : kServerVariables)
            servers_.push_back(std::make_unique<testsupport::ScopedEnv>(name, address));
    }
    // The summary line the run leaves last on stderr.
    static QString Summary(const RunResult &run)
    {
        const QStringList lines = QString::fromLocal8Bit(run.errorOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList summaries = lines.filter(QRegularExpression(QStringLiteral("^Quillon: installed: ")));
        return summaries.size() == 1 ? summaries.front() : QStringLiteral("<%1 summary lines>").arg(summaries.size());
    }
    // The program log the summary names, with the line it must hold.
    static bool LogHolds(const QString &summary, const QString &text)
    {
        const QString path = summary.section(QStringLiteral("; log: "), 1);
        return !path.isEmpty() && QString::fromUtf8(testsupport::ReadFile(path)).contains(text);
    }

    ProgramFolder program_;
    testsupport::SampleOffer offer_ = testsupport::SampleOffer::Make();
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> servers_;
};

// A closed port (the test server's, once stopped), an unknown host, and a
// server that answers every request with 404: the run says the address and
// the error in its summary and its log, and fails.
TEST_F(UnattendedRun, AServerThatCannotBeAskedEndsTheRunWithTheAddressAndTheError)
{
    WithProduct();
    testserver::TestServer refusing;
    ASSERT_TRUE(refusing.Start());
    const std::string closedPort = refusing.BaseUrl();
    refusing.Stop();
    testserver::TestServer empty;   // an empty fixture folder: 404 for everything
    ASSERT_TRUE(empty.Start());
    empty.SetFixtureRoot(QDir(program_.Path()).filePath(QStringLiteral("../empty")).toStdString());

    struct Case {
        const char *name;
        std::string base;
        const char *error;   // a part of the error, or empty when it depends on the machine
    } cases[] = {
        {"refused", closedPort, "connect"},
        {"unknown host", "http://quillon-test.invalid/", ""},
        {"404", empty.BaseUrl(), "404 Not Found"},
    };
    for (const Case &c : cases) {
        PointServersAt(QByteArray::fromStdString(c.base));
        const RunResult run = program_.Run({});
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, 1) << c.name;
        const QString summary = Summary(run);
        const QString address = QString::fromStdString(c.base);
        EXPECT_TRUE(summary.contains(QStringLiteral("; stopped: ") + address)) << c.name << ": " << summary.toStdString();
        EXPECT_TRUE(summary.contains(QString::fromLatin1(c.error))) << c.name << ": " << summary.toStdString();
        EXPECT_TRUE(summary.startsWith(QStringLiteral("Quillon: installed: nothing; failed: nothing; ")))
            << summary.toStdString();
        const QString stopped = summary.section(QStringLiteral("; stopped: "), 1).section(QStringLiteral("; log: "), 0, 0);
        EXPECT_TRUE(LogHolds(summary, stopped)) << c.name << ": " << summary.toStdString();
    }
    EXPECT_TRUE(empty.RequestsTo("/update7-general.php").size() >= 1);
}

TEST_F(UnattendedRun, NoProductInTheProgramsFolderEndsTheRunAndSaysSo)
{
    testserver::TestServer server;
    ASSERT_TRUE(server.Start());
    PointServersAt(QByteArray::fromStdString(server.BaseUrl()));

    const RunResult run = program_.Run({});

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    const QString summary = Summary(run);
    EXPECT_TRUE(summary.contains(QStringLiteral("; stopped: No installed product was found in the program's folder ")
                                 + QDir(program_.Path()).canonicalPath()))
        << summary.toStdString();
    // It found nothing to ask the server about.
    EXPECT_TRUE(server.Requests().empty());
}

// Refused at start, before anything is traced or asked, naming the variable.
TEST_F(UnattendedRun, AMalformedServerAddressIsRefusedAtStart)
{
    WithProduct();
    PointServersAt("http://127.0.0.1:9/");
    const testsupport::ScopedEnv garbage("QUILLON_UPDATE_SERVER", "garbage %% not a url");

    const RunResult run = program_.Run({});

    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    const std::string errors = run.errorOutput.toStdString();
    EXPECT_NE(errors.find("The environment variable QUILLON_UPDATE_SERVER holds \"garbage %% not a url\""), std::string::npos)
        << errors;
    EXPECT_EQ(program_.LastTracedStep(), -1);
}

// Without jezyk.ini nobody is there to choose a language: the locale names
// it, English for a locale that names none of the program's eight. The
// database list is asked for in that language, and no jezyk.ini is written,
// so a later start on a desktop still asks.
TEST_F(UnattendedRun, WithoutALanguageFileTheLocaleNamesTheLanguage)
{
    testserver::TestServer server;
    ServeSampleOffer(program_, offer_, server, servers_);
    const struct {
        const char *locale;
        const char *language;
    } cases[] = {
        {"C", "1"}, {"en_US.UTF-8", "1"}, {"de_DE.UTF-8", "3"}, {"pl_PL.UTF-8", "0"}, {"ru_RU.UTF-8", "5"},
    };
    for (const auto &c : cases) {
        const testsupport::ScopedEnv all("LC_ALL", c.locale);
        const testsupport::ScopedEnv lang("LANG", c.locale);
        server.ClearRequests();

        const RunResult run = program_.Run({});

        ASSERT_TRUE(run.finished) << c.locale;
        const auto asked = server.RequestsTo("/update6-bazy.php");
        ASSERT_FALSE(asked.empty()) << c.locale;
        EXPECT_EQ(asked.front().QueryParam("lang").value_or("none"), c.language) << c.locale;
        EXPECT_FALSE(QFileInfo::exists(program_.FilePath(QStringLiteral("jezyk.ini")))) << c.locale;
    }
}

// Without a display there is no banner strip to show: the web engine is not
// loaded, and the run's one line on stderr is its summary. As an ordinary
// user, for whom the strip's browser could start.
TEST_F(UnattendedRun, MakesNoBrowserAndSaysOnlyItsSummary)
{
    testserver::TestServer server;
    ServeSampleOffer(program_, offer_, server, servers_);
    program_.RunUnprivileged();

    const RunResult run = program_.Run({});

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    const QStringList lines = QString::fromLocal8Bit(run.errorOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 1) << run.errorOutput.toStdString();
    EXPECT_TRUE(Summary(run).startsWith(QStringLiteral("Quillon: installed: ") + testsupport::SampleOffer::kModule))
        << run.errorOutput.toStdString();
    EXPECT_EQ(program_.CountTraceLines(QStringLiteral("the banner strip shows without its browser")), 1) << program_.Trace().toStdString();
}

// The module lies behind a symbolic link that leads out of the program's
// folder, so every pass refuses to install it: the run does not start pass
// after pass for good but ends with its summary, naming the module as failed.
TEST_F(UnattendedRun, AnInstallRefusedAtEveryPassEndsTheRunAsFailed)
{
    testserver::TestServer server;
    ServeSampleOffer(program_, offer_, server, servers_);
    const QString module = program_.FilePath(testsupport::SampleOffer::kModule);
    const QString outside = QDir(program_.Path()).filePath(QStringLiteral("../outside/") + testsupport::SampleOffer::kModule);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(outside).path()));
    ASSERT_TRUE(testsupport::Move(module, outside));
    ASSERT_TRUE(QFile::link(outside, module));

    const RunResult run = program_.Run({});

    ASSERT_TRUE(run.finished) << "still running after a minute";
    EXPECT_EQ(run.exitCode, 1) << run.errorOutput.toStdString();
    const QString summary = Summary(run);
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Quillon: installed: nothing; failed: ") + testsupport::SampleOffer::kModule))
        << summary.toStdString();
    EXPECT_EQ(testsupport::ReadFile(outside), offer_.installedModule) << "written through the link";
}

// The product's agreement text is missing, so the agreement has to be
// accepted before anything is installed, and nobody is there to accept it:
// the run ends at the first refusal, in the run's language, instead of
// asking again at every pass for good.
TEST_F(UnattendedRun, AnAgreementNobodyCanAcceptEndsTheRunInItsLanguage)
{
    testserver::TestServer server;
    ServeSampleOffer(program_, offer_, server, servers_);
    ASSERT_TRUE(testsupport::Remove(program_.FilePath(QStringLiteral("license.rtf"))));
    const QString served = QDir(program_.Path()).filePath(QStringLiteral("../server/license/ENG/license.rtf"));
    testsupport::WriteFile(served, "{\\rtf1\\ansi The server's licence agreement.}");
    const struct {
        const char *locale;
        const char *reason;
    } cases[] = {
        {"C", "the licence agreement has to be accepted in a run with a window"},
        {"de_DE.UTF-8", "die Lizenz muss bei einem Start mit Programmfenster akzeptiert werden"},
        {"ru_RU.UTF-8", "лицензию нужно принять при запуске с окном программы"},
    };
    for (const auto &c : cases) {
        const testsupport::ScopedEnv all("LC_ALL", c.locale);
        const testsupport::ScopedEnv lang("LANG", c.locale);

        const RunResult run = program_.Run({});

        ASSERT_TRUE(run.finished) << c.locale << ": still running after a minute";
        EXPECT_EQ(run.exitCode, 1) << c.locale;
        const QString summary = Summary(run);
        EXPECT_TRUE(summary.startsWith(QStringLiteral("Quillon: installed: nothing; failed: nothing; stopped: ")
                                       + QString::fromUtf8(c.reason) + QStringLiteral("; log: ")))
            << c.locale << ": " << summary.toStdString();
        EXPECT_TRUE(LogHolds(summary, QStringLiteral("The licence agreement was not accepted"))) << c.locale;
        EXPECT_EQ(testsupport::ReadFile(program_.FilePath(testsupport::SampleOffer::kModule)), offer_.installedModule)
            << c.locale;
    }
}

// The server has none of the offered files: every range and the plain
// request are answered 404. The summary names the file and the last answer
// with the address that gave it.
TEST_F(UnattendedRun, FilesThatCannotBeDownloadedAreNamedWithTheAnswer)
{
    testserver::TestServer server;
    ServeSampleOffer(program_, offer_, server, servers_);
    const QString packed = QDir::cleanPath(QDir(program_.Path()).filePath(QStringLiteral("../server/_cache/%1.gz").arg(offer_.offeredMd5)));
    ASSERT_TRUE(testsupport::Remove(packed));

    const RunResult run = program_.Run({});

    ASSERT_TRUE(run.finished) << "still running after a minute";
    EXPECT_EQ(run.exitCode, 1);
    const QString file = QString::fromStdString(server.BaseUrl()) + QStringLiteral("files/") + testsupport::SampleOffer::kModule;
    const QString summary = Summary(run);
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Quillon: installed: nothing; failed: ") + testsupport::SampleOffer::kModule
                                   + QStringLiteral(" (download: HTTP/1.1 404 Not Found from ") + file
                                   + QStringLiteral("); stopped: updates are left to install; log: ")))
        << summary.toStdString();
    EXPECT_FALSE(server.RequestsTo("/files/" + testsupport::SampleOffer::kModule.toStdString()).empty());
    EXPECT_EQ(testsupport::ReadFile(program_.FilePath(testsupport::SampleOffer::kModule)), offer_.installedModule);
}

// The required database is on offer with the two modules, and the server
// has no package for it: the summary names it with the answer and its
// address, as it names a module that did not come, and the run fails. The
// modules need that database, so they wait for it, and the summary says
// so; where they did not come either, it names them too.
TEST_F(UnattendedRun, ARequiredDatabaseThatCannotBeDownloadedIsNamedWithTheAnswer)
{
    offer_.modules = {testsupport::SampleOffer::kModule, testsupport::SampleOffer::kOtherModule};
    offer_.baseRequired = true;
    testserver::TestServer server;
    ServeSampleOffer(program_, offer_, server, servers_);
    const QString base = QString::fromStdString(server.BaseUrl());
    const QString database = QStringLiteral("Meble kuchenne (download: HTTP/1.1 404 Not Found from ") + base
                           + QStringLiteral("bazy/Interior/") + testsupport::SampleOffer::kBaseName + QLatin1Char(')');
    const QString modules = testsupport::SampleOffer::kModule + QStringLiteral(" (download: HTTP/1.1 404 Not Found from ")
                          + base + QStringLiteral("files/") + testsupport::SampleOffer::kModule + QStringLiteral("), ")
                          + testsupport::SampleOffer::kOtherModule + QStringLiteral(" (download: HTTP/1.1 404 Not Found from ")
                          + base + QStringLiteral("files/") + testsupport::SampleOffer::kOtherModule + QLatin1Char(')');
    const struct {
        const char *what;
        bool modulesServed;
        QString failed;
    } cases[] = {
        // First: modules that came stay in the download folder for the next run.
        {"every download answered 404", false, modules + QStringLiteral(", ") + database},
        {"only the database answered 404", true, database},
    };
    const QString packed = QDir(program_.Path()).filePath(QStringLiteral("../server/_cache/%1.gz").arg(offer_.offeredMd5));
    const QString aside = packed + QStringLiteral(".aside");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.modulesServed ? testsupport::Move(aside, packed) : testsupport::Move(packed, aside));

        const RunResult run = program_.Run({});

        ASSERT_TRUE(run.finished) << "still running after a minute";
        EXPECT_EQ(run.exitCode, 1);
        const QString summary = Summary(run);
        EXPECT_TRUE(summary.startsWith(QStringLiteral("Quillon: installed: nothing; failed: ") + c.failed
                                       + QStringLiteral("; stopped: the program files wait for the required databases "
                                                        "that did not come: Meble kuchenne; log: ")))
            << summary.toStdString();
        EXPECT_TRUE(LogHolds(summary, database)) << summary.toStdString();
        for (const QString &module : offer_.modules)
            EXPECT_EQ(testsupport::ReadFile(program_.FilePath(module)), offer_.installedModule) << module.toStdString();
    }
}

} // namespace
} // namespace apptest

namespace apptest {
namespace {

// A user who may write the updater's cache but not the product (TEMP and
// TEMP/TFILES left writable by everyone and handed to "nobody") plants links
// to a file only root may read as the run's logs and cached replies, and a
// file list of its own: the run, as root, sets the folders aside and says
// so, installs what the server offers, and changes nothing outside.
TEST_F(UnattendedRun, AUserWhoCanWriteTheCacheGainsNothing)
{
    testserver::TestServer server;
    ServeSampleOffer(program_, offer_, server, servers_);
    const QString outside = QDir(program_.Path()).filePath(QStringLiteral("../outside"));
    const QString secret = outside + QStringLiteral("/secret");
    testsupport::WriteFile(secret, "root's secret");
    ASSERT_TRUE(testsupport::SetMode(secret, 0600));
    const QString temp = program_.FilePath(QStringLiteral("TEMP"));
    const QString cache = temp + QStringLiteral("/TFILES");
    ASSERT_TRUE(QDir().mkpath(cache));
    for (const char *name : {"RuvLog.txt", "RuvCheckLog.txt", "log2", "log3", "log4"}) {
        const QByteArray link = QFile::encodeName(cache + QLatin1Char('/') + QLatin1String(name));
        ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), link.constData()), 0) << name;
    }
    testsupport::WriteFile(cache + QStringLiteral("/log1"),
                           "[info]\r\nFileCount=1\r\n[File0]\r\nName=planted.dll\r\nTime=2030-01-01 00:00:00\r\n");
    for (const QString &folder : {temp, cache}) {
        ASSERT_TRUE(testsupport::SetMode(folder, 0777));
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        }
    }

    const RunResult run = program_.Run({});

    ASSERT_TRUE(run.finished) << "still running after a minute";
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    EXPECT_TRUE(Summary(run).startsWith(QStringLiteral("Quillon: installed: ") + testsupport::SampleOffer::kModule))
        << run.errorOutput.toStdString();
    EXPECT_TRUE(run.errorOutput.contains("TEMP' is ")) << run.errorOutput.toStdString();
    EXPECT_TRUE(run.errorOutput.contains("set aside")) << run.errorOutput.toStdString();
    EXPECT_EQ(testsupport::ReadFile(program_.FilePath(testsupport::SampleOffer::kModule)), offer_.offeredModule);
    EXPECT_FALSE(QFileInfo::exists(program_.FilePath(QStringLiteral("planted.dll"))));
    EXPECT_EQ(testsupport::ReadFile(secret), "root's secret");
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList(QStringLiteral("secret")));
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(cache).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, ::geteuid());
    // Made afresh with the product folder's group bits, which let no one write.
    EXPECT_EQ(status.st_mode & 027, 0u);
}

} // namespace
} // namespace apptest
