// The start-up rules as the built program applies them, run in a temporary
// program folder with its own registry and trace file.

#include "tests/app/program_run.h"

#include "platform/window_messages.h"
#include "tests/support/confined_changes.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

using apptest::FakeProcess;
using apptest::ProgramFolder;
using apptest::RunResult;

namespace {

const QString kVersion = QStringLiteral(QUILLON_VERSION_TEXT);
const QString kSecondInstance = QStringLiteral("'silent mode' and more than one instance -> Exit");
const QString kTooSoon = QStringLiteral("strLastUpdate -> Exit");
const QString kSilentOff = QStringLiteral("!AllowSilentMode -> Exit");
const QString kCleanUp = QStringLiteral("EXE is equal");
// Programs started under another name than the fixed one. A silent start
// counts the processes of its own name, so the self-copy test's name is
// used by nothing else.
const QString kOtherName = QStringLiteral("Updater.exe");
const QString kCopyingName = QStringLiteral("Ruvenna-copy-test.exe");

// The test closes the window as soon as it is there. Nobody can see it, so
// a run in a folder without a product may end by itself first, as such a
// run ends: code 1 and its summary.
void ExpectEndedNormally(const RunResult &run)
{
    EXPECT_TRUE(run.finished);
    if (run.exitCode == 1 && run.errorOutput.contains("; stopped: No installed product was found"))
        return;
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
}

} // namespace

TEST(StartUp, SecondSilentInstancePostsRunMessageAndWritesNothing)
{
    ProgramFolder program;
    program.InstallProgram();
    FakeProcess other(program.Path() + QStringLiteral("/../other"), QStringLiteral("Quillon.exe"));
    platform::WindowMessageListener designProgram(QStringLiteral("TFakeForm"));
    ASSERT_TRUE(designProgram.IsListening());
    apptest::SetAllowSilentMode(0);
    apptest::SetProgramValue(QStringLiteral("Version"), QStringLiteral("6.5.0.0"));
    testsupport::WriteFile(program.FilePath(QStringLiteral("Ruvenna.exe")), "left over");

    ExpectEndedNormally(program.Run({QStringLiteral("/silent")}));

    EXPECT_EQ(designProgram.Receive(1000), QStringLiteral("C_RUN 0 0"));
    EXPECT_EQ(program.CountTraceLines(QStringLiteral("PostMessage done")), 1);
    EXPECT_EQ(program.CountTraceLines(kSecondInstance), 1);
    // Nothing read, nothing cleaned up, nothing written back.
    EXPECT_EQ(program.CountTraceLines(kSilentOff), 0);
    EXPECT_EQ(program.CountTraceLines(kCleanUp), 0);
    EXPECT_TRUE(QFile::exists(program.FilePath(QStringLiteral("Ruvenna.exe"))));
    EXPECT_EQ(apptest::ProgramInteger(QStringLiteral("AllowSilentMode")), 0);
    EXPECT_EQ(apptest::ProgramString(QStringLiteral("Version")), QStringLiteral("6.5.0.0"));
}

// Runs that may not go on still finish their start-up: the clean-up runs and
// the version is recorded at the end.
struct SilentCase {
    const char *name;
    double lastUpdateDaysAgo;  // 0: no LastUpdate
    int allowSilentMode;       // -1: not stored
    QStringList arguments;
    QStringList exitTraces;    // empty: the run goes on
};

void PrintTo(const SilentCase &c, std::ostream *out)
{
    *out << c.name;
}

class SilentRun : public testing::TestWithParam<SilentCase> {};

TEST_P(SilentRun, EndsOrGoesOnByTheLastUpdateAndTheSilentSetting)
{
    const SilentCase &c = GetParam();
    ProgramFolder program;
    program.InstallProgram();
    if (c.lastUpdateDaysAgo != 0)
        apptest::SetLastUpdateDaysAgo(c.lastUpdateDaysAgo);
    if (c.allowSilentMode >= 0)
        apptest::SetAllowSilentMode(c.allowSilentMode);

    ExpectEndedNormally(program.Run(c.arguments));

    for (const QString &line : {kTooSoon, kSilentOff, kSecondInstance})
        EXPECT_EQ(program.CountTraceLines(line), c.exitTraces.count(line)) << line.toStdString();
    EXPECT_EQ(program.CountTraceLines(kCleanUp), 1);
    EXPECT_EQ(apptest::ProgramString(QStringLiteral("Version")), kVersion);
    EXPECT_EQ(apptest::ProgramInteger(QStringLiteral("AllowSilentMode")), c.allowSilentMode == 0 ? 0 : 1);
}

// "/slow" keeps other quillon processes (tests running beside this one) from
// counting as a first instance.
const QStringList kSilentSlow = {QStringLiteral("/silent"), QStringLiteral("/slow")};

INSTANTIATE_TEST_SUITE_P(
    Rules, SilentRun,
    testing::Values(
        SilentCase {"TooSoonAfterTheLastUpdate", 3, -1, kSilentSlow, {kTooSoon}},
        SilentCase {"ForcedSoonAfterTheLastUpdate", 3, -1, kSilentSlow + QStringList {QStringLiteral("/force")}, {}},
        SilentCase {"SilentModeOff", 0, 0, kSilentSlow, {kSilentOff}},
        SilentCase {"TooSoonAndSilentModeOff", 1, 0, kSilentSlow, {kTooSoon, kSilentOff}},
        // A week after the last update, either way, the run becomes visible,
        // so the silent-mode setting no longer applies.
        SilentCase {"WeekAfterTheLastUpdate", 8, 0, kSilentSlow, {}},
        SilentCase {"LastUpdateAWeekAhead", -8, 0, kSilentSlow, {}},
        SilentCase {"VisibleRunSoonAfterTheLastUpdate", 3, 0, {}, {}}),
    [](const testing::TestParamInfo<SilentCase> &info) { return std::string(info.param.name); });

TEST(StartUp, RecordsItsVersionAndSettingAtTheEnd)
{
    ProgramFolder program;
    program.InstallProgram();
    apptest::SetLastUpdateDaysAgo(2);

    ExpectEndedNormally(program.Run({}));

    EXPECT_EQ(apptest::ProgramString(QStringLiteral("Version")), kVersion);
    EXPECT_EQ(apptest::ProgramInteger(QStringLiteral("AllowSilentMode")), 1);
    EXPECT_TRUE(apptest::ProgramValueExists(QStringLiteral("LastUpdate")));
}

TEST(StartUp, RemovesCopiesLeftBySelfUpdatesUpToTheFirstGap)
{
    ProgramFolder program;
    program.InstallProgram();
    const QStringList removed = {QStringLiteral("Ruvenna.exe"), QStringLiteral("Ruvenna-0.exe"),
                                 QStringLiteral("Ruvenna-0-1.exe"), QStringLiteral("Ruvenna_temp.exe")};
    const QStringList kept = {QStringLiteral("Ruvenna-1.exe"), QStringLiteral("Ruvenna-0-1-2-3.exe")};
    for (const QString &name : removed + kept)
        testsupport::WriteFile(program.FilePath(name), "old updater");

    ExpectEndedNormally(program.Run({}));

    for (const QString &name : removed)
        EXPECT_FALSE(QFile::exists(program.FilePath(name))) << name.toStdString();
    for (const QString &name : kept)
        EXPECT_TRUE(QFile::exists(program.FilePath(name))) << name.toStdString();
}

TEST(StartUp, CleanUpStopsAtAMissingFirstName)
{
    ProgramFolder program;
    program.InstallProgram();
    testsupport::WriteFile(program.FilePath(QStringLiteral("Ruvenna-0.exe")), "old updater");
    testsupport::WriteFile(program.FilePath(QStringLiteral("Ruvenna_temp.exe")), "old updater");

    ExpectEndedNormally(program.Run({}));

    EXPECT_TRUE(QFile::exists(program.FilePath(QStringLiteral("Ruvenna-0.exe"))));
    EXPECT_FALSE(QFile::exists(program.FilePath(QStringLiteral("Ruvenna_temp.exe"))));
}

// Started under another name, the program sets the old copy aside, copies
// itself to "Quillon.exe" and starts that with "/slow". The copy proves it got
// "/slow": another quillon process runs, yet as a silent run it goes on.
TEST(StartUp, CopiesItselfToTheFixedNameAndStartsTheCopySlow)
{
    ProgramFolder program;
    program.InstallProgram(kCopyingName);
    testsupport::WriteFile(program.FilePath(QStringLiteral("Quillon.exe")), "previous program");
    testsupport::WriteFile(program.FilePath(QStringLiteral("Quillon-OLD.EXE")), "older program");
    testsupport::SetMode(program.FilePath(QStringLiteral("Quillon.exe")), 0400);
    FakeProcess other(program.Path() + QStringLiteral("/../other"), QStringLiteral("Quillon.exe"));
    platform::WindowMessageListener designProgram(QStringLiteral("TFakeForm"));

    ExpectEndedNormally(program.Run({QStringLiteral("/silent"), QString()}, kCopyingName));
    ASSERT_TRUE(program.WaitForProgramsToEnd());
    // The copy is detached: its last act, recording the version, is awaited
    // as well, so a copy that had not quite started when the wait above
    // looked cannot make the checks below early.
    QString version;
    for (const QDeadlineTimer deadline(10000);
         (version = apptest::ProgramString(QStringLiteral("Version"))) != kVersion && !deadline.hasExpired();)
        QThread::msleep(20);

    const std::string trace = program.Trace().toStdString();
    EXPECT_EQ(program.CountTraceLines(QStringLiteral("New runparams: /silent /slow")), 1) << trace;
    EXPECT_EQ(testsupport::ReadFile(program.FilePath(QStringLiteral("Quillon-OLD.EXE"))), "previous program");
    const QFileInfo copy(program.FilePath(QStringLiteral("Quillon.exe")));
    EXPECT_TRUE(copy.isExecutable());
    EXPECT_EQ(copy.size(), QFileInfo(QStringLiteral(QUILLON_APP_PATH)).size());
    // The copy ran its start-up as a silent run.
    EXPECT_EQ(program.CountTraceLines(kSecondInstance), 0) << trace;
    EXPECT_EQ(program.CountTraceLines(kCleanUp), 1) << trace;
    // A second instance would have told the design programs with a lone
    // C_RUN at once. The copy runs on as a silent run: it may reach the
    // server check (C_ALIVE), and without a display or a product it ends by
    // itself, letting the design programs go as every run does: C_UNLOCK,
    // then C_RUN. A C_RUN of the copy thus always follows its C_UNLOCK.
    QStringList posted;
    while (const auto message = designProgram.Receive(0))
        posted.append(message->section(QLatin1Char(' '), 0, 0));
    for (qsizetype i = 0; i < posted.size(); ++i) {
        if (posted[i] == QStringLiteral("C_RUN")) {
            EXPECT_EQ(posted.value(i - 1), QStringLiteral("C_UNLOCK")) << posted.join(QLatin1Char(' ')).toStdString();
        }
    }
    EXPECT_EQ(version, kVersion) << trace;
}

TEST(StartUp, RestartParametersKeepASlowSwitchWithoutAddingOne)
{
    ProgramFolder program;
    program.InstallProgram(kOtherName);

    ExpectEndedNormally(program.Run({QStringLiteral("/silent"), QStringLiteral("/slow")}, kOtherName));
    ASSERT_TRUE(program.WaitForProgramsToEnd());

    EXPECT_EQ(program.CountTraceLines(QStringLiteral("New runparams: /silent /slow ")), 1);
}

// The old copy cannot be set aside (a folder stands in its way): the run
// ends with the message and a failure code, starts nothing and writes
// nothing.
TEST(StartUp, FailedSelfCopyEndsTheRunWithTheMessage)
{
    ProgramFolder program;
    program.InstallProgram(kOtherName);
    testsupport::WriteFile(program.FilePath(QStringLiteral("Quillon.exe")), "previous program");
    testsupport::WriteFile(program.FilePath(QStringLiteral("Quillon-OLD.EXE/inside")), "in the way");

    const RunResult run = program.Run({}, kOtherName);

    EXPECT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errorOutput.contains("File 'Quillon.exe' is read-only !")) << run.errorOutput.toStdString();
    EXPECT_EQ(testsupport::ReadFile(program.FilePath(QStringLiteral("Quillon.exe"))), "previous program");
    EXPECT_EQ(program.CountTraceLines(QStringLiteral("New runparams: /slow")), 0);
    EXPECT_FALSE(apptest::ProgramValueExists(QStringLiteral("AllowSilentMode")));
}

// The connection module refuses to run in the servers' test folder; the
// error is shown and the run ends with a failure code after its normal end.
TEST(StartUp, ModuleErrorIsShownAndEndsTheRun)
{
    ProgramFolder program;
    program.InstallProgram();
    const QString testFolder = program.FilePath(QStringLiteral("Programy_do_testow"));
    testsupport::WriteFile(testFolder + QStringLiteral("/readme.txt"), "test data");

    const RunResult run = program.Run({}, QStringLiteral("Quillon.exe"), testFolder);

    EXPECT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errorOutput.contains("CO TY ROBISZ")) << run.errorOutput.toStdString();
    EXPECT_EQ(apptest::ProgramString(QStringLiteral("Version")), kVersion);
}
