/*
 * Checks the diagnostic log that TGeneralMod writes at start-up: its lines and their order, and
 * the file copy converted to the ANSI code page with CRLF endings. It also covers what happens
 * when the file cannot be written, and appends to TInstallationLog from several threads. The
 * registry and Setup.ini are seeded before MakeGeneralMod runs, and envtest::DiagnosticLogFile
 * names the file that start-up writes. Lines added after start-up are kept only in memory.
 */
#include "environment/general_mod.h"
#include "platform/ansi_codepage.h"
#include "tests/support/environment/environment_fixture.h"

#include <QThread>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TestEnvironment;

TEST(DiagnosticLog, LinesForASeededMachineInOrderAndOnDisk)
{
    TestEnvironment env;
    // Each product key's runfrom value gives an installation path, which the log shows with a
    // backslash appended.
    const QString maker = QStringLiteral("SOFTWARE\\VELDMARK\\");
    envtest::SetString(HKEY_CURRENT_USER, maker + QStringLiteral("ZORVLUMIO2"), QStringLiteral("runfrom"), QStringLiteral("C:\\Łódź\\Lumio2"));
    envtest::SetString(HKEY_CURRENT_USER, maker + QStringLiteral("ZORVVANTOR7"), QStringLiteral("runfrom"), QStringLiteral("D:\\Vantor7"));
    envtest::SetString(HKEY_CURRENT_USER, maker + QStringLiteral("ZORVLUMIOPRO3"), QStringLiteral("runfrom"), QStringLiteral("D:\\Pro3"));
    const QString folder = envtest::ProgramFolder(env);
    testsupport::WriteFile(folder + QStringLiteral("/Setup.ini"), "[INFOPROD]\r\nLINE=ZV\r\n");

    const auto module = envtest::MakeGeneralMod(
        env, {QStringLiteral("/silent"), QStringLiteral("/path:E:\\Upd"), QStringLiteral("/product:zpro")});

    // The order is parameters, processor, system, admin rights, product, files path, three elder
    // paths, the current paths found, and then the mode and update settings.
    const QStringList expected = {
        QStringLiteral("Parameter 1: /silent"),
        QStringLiteral("Parameter 2: /path:E:\\Upd"),
        QStringLiteral("Parameter 3: /product:zpro"),
        QStringLiteral("CPU: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz, MHz: 3192"),
        QStringLiteral("System: WINNT (0, 64 bit)"),
        QStringLiteral("Admin rights: Can't determine"),
        QStringLiteral("Product name: ZORV Vantor"),
        QStringLiteral("Installation files path: ") + folder + QLatin1Char('/'),
        QStringLiteral("Elder installation path found for ZORV Lumio: C:\\Łódź\\Lumio2\\"),
        QStringLiteral("Elder installation path found for ZORV Lumio Korvell: C:\\Łódź\\Lumio2\\"),
        QStringLiteral("Elder installation path found for ZORV Vantor: [NONE]"),
        QStringLiteral("Current installation path found for \"ZORV Vantor\": D:\\Vantor7\\"),
        QStringLiteral("Current installation path found for \"ZORV Lumio PRO\": D:\\Pro3\\"),
        QStringLiteral("Program mode: Update"),
        QStringLiteral("Update path: E:\\Upd\\"),
        QStringLiteral("Update product: ZORV Lumio PRO"),
    };
    EXPECT_EQ(module->InstallationLog.Lines(), expected);
    // The file holds the same lines, each ended with CRLF and converted with platform::ToAnsi.
    EXPECT_EQ(ReadFile(envtest::DiagnosticLogFile(env)), platform::ToAnsi(expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

TEST(DiagnosticLog, PlainRunHasNoParameterOrUpdateLinesAndLaterLinesStayInMemory)
{
    TestEnvironment env;
    // The older log is longer than the new one, so the startsWith check below shows that it was
    // replaced, not appended to.
    testsupport::WriteFile(envtest::DiagnosticLogFile(env), "an older, longer log\r\nwith two lines\r\n");
    const auto module = envtest::MakeGeneralMod(env);
    const QStringList lines = module->InstallationLog.Lines();
    EXPECT_TRUE(lines.filter(QStringLiteral("Parameter")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("Update ")).isEmpty());
    EXPECT_EQ(lines.back(), QStringLiteral("Program mode: Standard"));
    // With nothing seeded, all three elder paths log [NONE].
    EXPECT_EQ(lines.filter(QStringLiteral("[NONE]")).size(), 3);
    const QByteArray written = ReadFile(envtest::DiagnosticLogFile(env));
    EXPECT_TRUE(written.startsWith("CPU: "));

    module->InstallationLog.Add(QStringLiteral("added by the download manager"));
    // Add after start-up changes only the in-memory lines; the file keeps what start-up wrote.
    EXPECT_EQ(ReadFile(envtest::DiagnosticLogFile(env)), written);
}

TEST(DiagnosticLog, AnUnwritableLogIsTracedAndStartUpGoesOn)
{
    TestEnvironment env;
    const QString trace = env.FilePath(QStringLiteral("trace.txt"));
    // QUILLON_TRACE names the file that receives trace output.
    ScopedEnv traceTo("QUILLON_TRACE", trace.toUtf8());
    // A file where the drive's folder should be.
    testsupport::WriteFile(env.FilePath(QStringLiteral("root/drive_c")), "not a folder");
    const auto module = envtest::MakeGeneralMod(env, {QStringLiteral("/update")});
    EXPECT_EQ(module->ProgramMode, 1);
    // Start-up still finished: the mode was parsed and the text table was filled to its full size.
    EXPECT_EQ(module->TextTable.size(), TGeneralMod::kTextSlots);
    EXPECT_TRUE(QString::fromUtf8(ReadFile(trace)).contains(QStringLiteral("cannot write C:\\installationlog.txt")));
}

TEST(DiagnosticLog, AppendsFromSeveralThreadsAreAllKept)
{
    TInstallationLog log;
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([&log, t] {
            for (int i = 0; i < kLines; ++i)
                log.Add(QStringLiteral("%1:%2").arg(t).arg(i));
        }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        thread->wait();
    // Four threads add 500 lines each, and all 2000 must be counted.
    EXPECT_EQ(log.Count(), kThreads * kLines);
}
