// The assembled program with a settings store it cannot write: it stops at
// start and says why, instead of running on and losing every setting; with a
// damaged one it says what it kept aside.
#include "tests/app/program_run.h"

#include "platform/registry.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace apptest {
namespace {

struct StoreCase {
    const char *name;
    // Makes the unusable store below `base` and returns QUILLON_ROOT.
    std::function<QString(const QString &base)> make;
    // What the message names.
    const char *named;
};

void PrintTo(const StoreCase &store, std::ostream *out)
{
    *out << store.name;
}

// Each works for root too, whom permissions would not stop.
const StoreCase kCases[] = {
    {"RootBelowAFile",
     [](const QString &base) {
         testsupport::WriteFile(base + QStringLiteral("/file"), "x");
         return base + QStringLiteral("/file/quillon");
     },
     "/file/quillon/registry"},
    {"RegistryIsAFile",
     [](const QString &base) {
         testsupport::WriteFile(base + QStringLiteral("/root/registry"), "x");
         return base + QStringLiteral("/root");
     },
     "/root/registry is not a folder"},
    {"LockIsAFolder",
     [](const QString &base) {
         QDir().mkpath(base + QStringLiteral("/root/registry/HKEY_CURRENT_USER.reg.lock"));
         return base + QStringLiteral("/root");
     },
     "HKEY_CURRENT_USER.reg.lock"},
};

class UnwritableStore : public testing::TestWithParam<StoreCase> {};

TEST_P(UnwritableStore, StopsAtStartNamingTheFolder)
{
    ProgramFolder program;
    program.InstallProgram();
    const QString base = program.FilePath(QStringLiteral("../store"));
    const QString root = GetParam().make(QDir::cleanPath(base));
    testsupport::ScopedEnv environmentRoot("QUILLON_ROOT", root.toUtf8());

    const RunResult run = program.Run({});

    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.normalExit);
    EXPECT_EQ(run.exitCode, 1);
    const QString message = QString::fromUtf8(run.errorOutput);
    EXPECT_TRUE(message.contains(QStringLiteral("Set QUILLON_ROOT to a folder you can write to"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(GetParam().named))) << message.toStdString();
    // The run itself never began.
    EXPECT_EQ(program.LastTracedStep(), -1);
}

// A damaged store is kept aside and the run starts afresh: whoever started
// it reads that on stderr, beside the run's summary, not only in a trace.
TEST(DamagedStore, IsKeptAsideSayingSoOnStderr)
{
    ProgramFolder program;
    program.InstallProgram();
    program.LeaveOutOfEnvironment(QStringLiteral("QUILLON_TRACE"));
    program.CloseWindowWhen([] { return false; });
    const QString store = platform::RegistryFilePath(HKEY_CURRENT_USER);
    const QByteArray junk = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\nnot a value\n";
    testsupport::WriteFile(store, junk);

    const RunResult run = program.Run({});

    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.normalExit);
    EXPECT_EQ(testsupport::ReadFile(store + QStringLiteral(".bad")), junk);
    const QStringList lines = QString::fromLocal8Bit(run.errorOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString aside = QStringLiteral("Registry file %1 was damaged (line 4: ").arg(store);
    EXPECT_EQ(lines.filter(aside).size(), 1) << run.errorOutput.toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("; kept it as %1.bad and started afresh").arg(store)).size(), 1)
        << run.errorOutput.toStdString();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Quillon: installed: "))) << run.errorOutput.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stores, UnwritableStore, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StoreCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace apptest
