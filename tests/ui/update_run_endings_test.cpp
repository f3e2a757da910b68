// How an update run ends: what it says after an install that partly failed,
// an error thrown out of a step, a run that cannot go on (no product, no
// server), and the end of a run that nobody watches.
#include "tests/ui/update_machine_fixture.h"
#include "ui/install_outcome.h"
#include "environment/shown_words.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>

namespace uitest {
namespace {

class UpdateRunEndingsTest : public UpdateMachineFixture {};

// Without the text library the window speaks Polish, as its designed
// captions: the heading of text 105, both lists, and where the log is.
TEST(InstallOutcome, SaysUpdatedOnlyWhenNothingFailed)
{
    const QString log = QStringLiteral("/l/TEMP/TFILES/RuvLog.txt");
    EXPECT_EQ(InstallEndText({{QStringLiteral("a.dll")}, {}}, log), kUpdated);
    const QString partly = InstallEndText({{QStringLiteral("Meble")}, {QStringLiteral("Płytki"), QStringLiteral("Fugi")}}, log);
    EXPECT_EQ(partly, QStringLiteral("BŁĄD. Pobieranie nieudane...\nZainstalowano: Meble.\nNie zainstalowano: Płytki, Fugi.\n"
                                     "Program spróbuje ponownie przy następnym uruchomieniu. Przyczynę podaje dziennik "
                                     "programu: /l/TEMP/TFILES/RuvLog.txt"));
    EXPECT_TRUE(InstallEndText({{}, {QStringLiteral("Fugi")}}, log).contains(QStringLiteral("\nZainstalowano: nic.\n")));
}

// The summary's words of a failed download in the window's language; the
// server's answer and the address stay as they came, and an error of no
// words of ours stays as it is.
TEST(InstallOutcome, AFailureIsShownInTheWindowsLanguage)
{
    const struct {
        const char *said;
        const char *shown;
    } cases[] = {
        {"a.dll (download: HTTP/1.1 404 Not Found from http://h/a.dll)",
         "a.dll (pobieranie: HTTP/1.1 404 Not Found z adresu http://h/a.dll)"},
        {"a.dll (download: stopped before it came)", "a.dll (pobieranie: przerwane przed końcem)"},
        {"Meble kuchenne (download: the program log says why)",
         "Meble kuchenne (pobieranie: przyczynę podaje dziennik programu)"},
        {"Invalid date: 0", "Invalid date: 0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShownFailure(QString::fromUtf8(c.said)), QString::fromUtf8(c.shown)) << c.said;
    EXPECT_EQ(ShownServerProblem(QStringLiteral("http://h:80/update7-general.php: the server answered HTTP 503")),
              QStringLiteral("http://h:80/update7-general.php: serwer odpowiedział HTTP 503"));
    EXPECT_EQ(ShownServerProblem(QStringLiteral("http://h/: no network connection")),
              QStringLiteral("http://h/: brak połączenia z siecią"));
    EXPECT_EQ(ShownServerProblem(QStringLiteral("http://h/x.php: Connection refused")),
              QStringLiteral("http://h/x.php: Connection refused"));
}

TEST(InstallOutcome, TheSummaryLineNamesBothListsTheStopAndTheLog)
{
    EXPECT_EQ(RunSummaryLine({{QStringLiteral("a.dll"), QStringLiteral("b.dll")}, {}}, {}, QStringLiteral("/l/RuvLog.txt")),
              QStringLiteral("Quillon: installed: a.dll, b.dll; failed: nothing; log: /l/RuvLog.txt"));
    EXPECT_EQ(RunSummaryLine({}, QStringLiteral("http://x/: refused"), QStringLiteral("/l")),
              QStringLiteral("Quillon: installed: nothing; failed: nothing; stopped: http://x/: refused; log: /l"));
}

// A file that failed again replaces its earlier failure; one that went in
// later is no longer failed; other failures stay.
TEST(InstallOutcome, AFailedDownloadIsNamedOnceAndForgottenOnceTheFileWentIn)
{
    const QString first = QStringLiteral("a.dll (download: HTTP/1.1 404 Not Found from http://h/files/a.dll)");
    const QString again = QStringLiteral("a.dll (download: Connection refused from http://h/update7/download.php)");
    const QString other = QStringLiteral("b.dll (download: HTTP/1.1 404 Not Found from http://h/files/b.dll)");
    TInstallResult run {{}, {QStringLiteral("Fugi")}};
    AddDownloadFailures(run, {first, other});
    AddDownloadFailures(run, {again});
    EXPECT_EQ(run.failed, (QStringList {QStringLiteral("Fugi"), other, again}));
    ForgetDownloadFailures(run, {QStringLiteral("a.dll"), QStringLiteral("Fugi")});
    EXPECT_EQ(run.failed, (QStringList {QStringLiteral("Fugi"), other}));
}

// Every database failed: the run must not say that the files were updated.
TEST_F(UpdateRunEndingsTest, ADatabasesInstallThatFailedSaysWhatWentInAndWhatDidNot)
{
    struct Case {
        const char *name;
        TInstallResult result;
        bool updated;
    } cases[] = {
        {"all failed", {{}, {QStringLiteral("Płytki"), QStringLiteral("Fugi")}}, false},
        {"one failed", {{QStringLiteral("Meble")}, {QStringLiteral("Fugi")}}, false},
        {"none failed", {{QStringLiteral("Meble")}, {}}, true},
    };
    for (const Case &c : cases) {
        FakeRun run;
        run.machine.StartUp();
        run.ops.anyBaseDownloaded = true;
        run.ops.basesResult = c.result;
        run.TickWhileRunning();
        ASSERT_EQ(run.dialogs.infos.size(), 1) << c.name;
        EXPECT_EQ(run.dialogs.infos.front() == kUpdated, c.updated) << c.name << ": " << run.dialogs.infos.front().toStdString();
        for (const QString &name : c.result.failed)
            EXPECT_TRUE(run.dialogs.infos.front().contains(name)) << c.name;
    }
}

// The databases job ends with its database not downloaded: the end message,
// and the summary and exit code of a run nobody watches, name it and why.
TEST_F(UpdateRunEndingsTest, ADatabaseThatDidNotComeIsNamedAtTheEnd)
{
    const QString failure = QStringLiteral("Meble (download: HTTP/1.1 404 Not Found from http://h/bazy/meble.7z)");
    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended);
        FakeRun run;
        run.machine.FUnattended = unattended;
        run.machine.StartUp();
        run.ops.basesToDownload = true;
        run.view.onDownload = [&run, &failure](int32_t jobType) {
            run.ops.downloadOver = true;
            run.ops.jobType = jobType;
            run.ops.basesToDownload = false;
            run.ops.downloadFailures = {failure};
            run.timers.SetEnabled(EFormTimer::BeginTimer, true);
        };
        run.TickWhileRunning(200);
        EXPECT_EQ(run.ops.jobType, 1);
        if (unattended) {
            EXPECT_EQ(run.process.runEndCodes, std::vector<int> {1});
            EXPECT_TRUE(run.process.summaries.value(0).contains(QStringLiteral("failed: ") + failure))
                << run.process.summaries.value(0).toStdString();
        } else {
            EXPECT_EQ(run.dialogs.infos.size(), 1) << run.dialogs.infos.join(u'|').toStdString();
            EXPECT_TRUE(run.dialogs.infos.value(0).contains(QStringLiteral("Nie zainstalowano: ") + ShownFailure(failure)))
                << run.dialogs.infos.value(0).toStdString();
        }
    }
}

// A file that failed is said at the end even though the program still has
// an update left; the tree is told to keep only what is left.
TEST_F(UpdateRunEndingsTest, AFilesInstallWithAFailureSaysSoAndTheTreeShowsWhatIsLeft)
{
    FilesWaiting();
    run_.ops.applicationUpdate = true;
    run_.ops.filesResult = {{QStringLiteral("a.dll")}, {QStringLiteral("b.dll")}};
    run_.TickWhileRunning();
    EXPECT_EQ(run_.view.filesLeftShown, 1);
    ASSERT_EQ(run_.dialogs.infos.size(), 1);
    EXPECT_TRUE(run_.dialogs.infos.front().contains(QStringLiteral("Nie zainstalowano: b.dll.")));
}

// A file that stays ready but will not go in (a refused path) is not
// installed again at every pass: the run reaches its end, watched or not,
// and says what failed.
TEST_F(UpdateRunEndingsTest, AFileThatWouldNotGoInIsNotInstalledAgainAtEveryPass)
{
    for (const bool unattended : {false, true}) {
        FakeRun run;
        run.machine.FUnattended = unattended;
        run.machine.StartUp();
        run.ops.filesReady = run.ops.allDownloaded = run.ops.updatePending = run.ops.applicationUpdate = true;
        run.ops.filesResult = {{}, {QStringLiteral("b.dll")}};
        const std::vector<int> steps = run.TickWhileRunning(200);
        EXPECT_EQ(run.ops.calls.count(QStringLiteral("install files")), 1) << unattended;
        EXPECT_EQ(steps.back(), 14) << unattended;
        EXPECT_TRUE(run.machine.FStepDone.all()) << unattended;
        if (unattended) {
            EXPECT_EQ(run.process.runEndCodes, std::vector<int> {1});
            EXPECT_TRUE(run.process.summaries.value(0).contains(QStringLiteral("failed: b.dll")));
        } else {
            EXPECT_TRUE(run.dialogs.infos.value(0).contains(QStringLiteral("Nie zainstalowano: b.dll.")));
        }
    }
}

// The exception is logged and shown once; the run goes on past the step
// and ends, and the error counts as a failure of the run.
TEST_F(UpdateRunEndingsTest, AnExceptionOutOfAStepIsShownOnceAndTheRunGoesOn)
{
    FilesWaiting();
    run_.ops.installThrows = QStringLiteral("Invalid date: 0");
    const std::vector<int> steps = run_.TickWhileRunning();
    EXPECT_TRUE(run_.process.exitCodes.empty());
    EXPECT_EQ(steps.back(), 14);
    EXPECT_TRUE(run_.machine.FStepDone.all());
    EXPECT_EQ(run_.dialogs.infos.count(QStringLiteral("Krok 3 nie powiódł się: Invalid date: 0")), 1)
        << run_.dialogs.infos.join('|').toStdString();
    EXPECT_TRUE(run_.ops.logLines.contains(QStringLiteral("Step 3 failed: Invalid date: 0")));
    EXPECT_EQ(run_.machine.FRunResult.failed, QStringList {QStringLiteral("Invalid date: 0")});
    EXPECT_EQ(run_.ops.calls.count(QStringLiteral("install files")), 1) << "no pass leads back to it";
    EXPECT_FALSE(run_.timers.IsEnabled(EFormTimer::ProgressBarTimer));
}

// The same error out of another step is logged again but not shown again.
TEST_F(UpdateRunEndingsTest, TheSameErrorIsNotShownTwice)
{
    const auto breaks = [] { throw std::runtime_error("tree broke"); };
    run_.view.onFilesTree = breaks;
    run_.view.onBasesTree = breaks;
    EXPECT_EQ(run_.TickWhileRunning().back(), 14);
    EXPECT_EQ(run_.view.basesTreeBuilds, 1);
    EXPECT_EQ(run_.dialogs.infos.filter(QStringLiteral("tree broke")).size(), 1);
    EXPECT_EQ(run_.ops.logLines.filter(QStringLiteral("tree broke")).size(), 2);
}

// Passes keep starting, and the window says why nothing happens.
TEST_F(UpdateRunEndingsTest, NoProductFoundIsSaidInTheWindowOnce)
{
    run_.ops.products = 0;
    run_.ops.currentProduct = false;
    const std::vector<int> steps = run_.TickWhileRunning(40);
    EXPECT_EQ(steps.size(), 40u) << "the passes go on";
    EXPECT_EQ(run_.view.problems,
              QStringList {QStringLiteral("W folderze programu /program/ nie znaleziono żadnego zainstalowanego produktu")});
    EXPECT_EQ(run_.ops.logLines.count(QStringLiteral("No installed product was found in the program's folder /program/")), 1);
    EXPECT_TRUE(run_.process.runEndCodes.empty()) << "a watched run waits for its user";
}

TEST_F(UpdateRunEndingsTest, AServerThatGaveNoSettingsIsSaidInTheWindow)
{
    run_.ops.serverProblem = QStringLiteral("http://127.0.0.1:9/update7-general.php: Connection refused");
    run_.TickWhileRunning();
    EXPECT_EQ(run_.view.problems, QStringList {run_.ops.serverProblem});
    EXPECT_TRUE(run_.ops.logLines.contains(run_.ops.serverProblem));
    // The run ends knowing nothing of what is newer: it is not said to be
    // up to date, and the status keeps the reason.
    EXPECT_TRUE(run_.machine.FStepDone.all());
    EXPECT_EQ(run_.view.upToDateOffers, 0);
    EXPECT_EQ(run_.ops.status, run_.ops.serverProblem);
}

// Without a display the run ends by itself, with a code that says whether
// everything it set out to install went in.
TEST_F(UpdateRunEndingsTest, AnUnattendedRunEndsWithItsSummaryAndExitCode)
{
    struct Case {
        const char *name;
        std::function<void(FakeRun &)> arrange;
        int exitCode;
        const char *summaryPart;
    } cases[] = {
        {"installed", [](FakeRun &r) {
             r.ops.filesReady = r.ops.allDownloaded = r.ops.updatePending = true;
             r.ops.filesResult = {{QStringLiteral("a.dll")}, {}};
         }, 0, "installed: a.dll; failed: nothing; log: /log/RuvLog.txt"},
        {"nothing on offer", [](FakeRun &) {}, 0, "installed: nothing; failed: nothing; log:"},
        // The product's install updates its tile bases in place; a failed
        // one comes back with the files' result.
        {"a tile update failed", [](FakeRun &r) {
             r.ops.filesReady = r.ops.allDownloaded = r.ops.updatePending = true;
             r.ops.filesResult = {{QStringLiteral("a.dll")}, {QStringLiteral("tile database Stara (2023-01-01)")}};
         }, 1, "installed: a.dll; failed: tile database Stara (2023-01-01); log:"},
        {"a database failed", [](FakeRun &r) {
             r.ops.anyBaseDownloaded = true;
             r.ops.basesResult = {{}, {QStringLiteral("Fugi")}};
         }, 1, "failed: Fugi;"},
        {"program update left", [](FakeRun &r) { r.ops.applicationUpdate = true; }, 1,
         "stopped: updates are left to install"},
        // Nobody can accept the agreement: its default answer refuses it at
        // every asking, so the first refusal ends the run.
        {"agreement refused", [](FakeRun &r) {
             r.ops.filesReady = r.ops.allDownloaded = r.ops.updatePending = r.ops.applicationUpdate = true;
             r.dialogs.agreements = std::deque<bool>(100, false);
         }, 1, "installed: nothing; failed: nothing; stopped: licencję trzeba zaakceptować w uruchomieniu z oknem "
               "programu; log: /log/RuvLog.txt"},
        // The files job ends with its file missing: the summary says which
        // and why.
        {"a download failed", [](FakeRun &r) {
             r.ops.missingFiles = r.ops.filesToUpdate = r.ops.updatePending = r.ops.applicationUpdate = true;
             r.view.onDownload = [&r](int32_t) {
                 r.ops.downloadOver = true;
                 r.ops.jobType = 0;
                 r.ops.downloadFailures = {QStringLiteral("a.dll (download: HTTP/1.1 404 Not Found from http://h/a.dll)")};
                 r.timers.SetEnabled(EFormTimer::BeginTimer, true);
             };
         }, 1, "installed: nothing; failed: a.dll (download: HTTP/1.1 404 Not Found from http://h/a.dll); "
               "stopped: updates are left to install; log:"},
        {"no product", [](FakeRun &r) {
             r.ops.products = 0;
             r.ops.currentProduct = false;
         }, 1, "stopped: No installed product was found in the program's folder /program/"},
        {"server unreachable", [](FakeRun &r) { r.ops.serverProblem = QStringLiteral("http://h.invalid/: unknown host"); },
         1, "stopped: http://h.invalid/: unknown host"},
        {"offline", [](FakeRun &r) {
             r.ops.online = false;
             r.ops.serverProblem = QStringLiteral("http://h/: no network connection");
         }, 1, "stopped: http://h/: no network connection"},
    };
    for (const Case &c : cases) {
        FakeRun run;
        run.machine.FUnattended = true;
        run.machine.StartUp();
        c.arrange(run);
        run.TickWhileRunning();
        ASSERT_EQ(run.process.runEndCodes, std::vector<int> {c.exitCode}) << c.name;
        ASSERT_EQ(run.process.summaries.size(), 1) << c.name;
        EXPECT_TRUE(run.process.summaries.front().contains(QString::fromUtf8(c.summaryPart)))
            << c.name << ": " << run.process.summaries.front().toStdString();
        EXPECT_TRUE(run.ops.logLines.contains(run.process.summaries.front())) << c.name;
        EXPECT_FALSE(run.BeginTimerOn()) << c.name;
        // The design programs are let go as a close lets them go.
        EXPECT_EQ(run.poster.posted.mid(run.poster.posted.size() - 2),
                  (QStringList {QStringLiteral("C_UNLOCK"), QStringLiteral("C_RUN")})) << c.name;
    }
}

// A visible run whose download failed: once the job's end is taken up the
// window names the file and why, in the run's language under the
// program's own heading for a failed download, and keeps saying so until
// the download button is pressed again; the trace keeps the summary's words.
TEST_F(UpdateRunEndingsTest, AFailedDownloadIsSaidUntilTheButtonIsPressedAgain)
{
    const QString failure = QStringLiteral("a.dll (download: HTTP/1.1 404 Not Found from http://h/a.dll)");
    FakeRun run;
    run.machine.StartUp();
    run.ops.missingFiles = run.ops.filesToUpdate = run.ops.updatePending = run.ops.applicationUpdate = true;
    run.view.onDownload = [&](int32_t) {
        run.ops.downloadOver = true;
        run.ops.jobType = 0;
        run.ops.downloadFailures = {failure};
        run.timers.SetEnabled(EFormTimer::BeginTimer, true);
    };
    run.TickWhileRunning();
    // Without the text library the built-in heading stands.
    const QString heading = QStringLiteral("BŁĄD. Pobieranie nieudane...");
    ASSERT_FALSE(run.view.notices.isEmpty());
    const QString shownFailure = QStringLiteral("a.dll (pobieranie: HTTP/1.1 404 Not Found z adresu http://h/a.dll)");
    EXPECT_EQ(run.view.notices.back(), heading + QLatin1Char('\n') + shownFailure);
    EXPECT_EQ(run.ops.StatusText(), heading + QLatin1Char(' ') + shownFailure);
    run.machine.ClearDownloadFailures();
    EXPECT_EQ(run.view.notices.back(), QString());
    const qsizetype shown = run.view.notices.size();
    run.machine.ClearDownloadFailures();
    EXPECT_EQ(run.view.notices.size(), shown) << "a second press takes nothing more away";
}

} // namespace
} // namespace uitest
