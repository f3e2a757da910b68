/*
 * Runs this test program again as a child process, once for each unusable TMPDIR value, and checks
 * that the chosen tests stop before doing anything. The helper file and the locked folder are made
 * first. Each case then gets its own working folder holding two marker files. After the child
 * exits, its exit code and merged output are checked, and both markers must read back unchanged.
 */
#include "tests/support/missing_temporary_folder.h"

#include "tests/support/confined_changes.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <unistd.h>

namespace testsupport {

void ExpectFixturesStopWithoutTemporaryFolder(const QString &filter)
{
    const TestEnvironment env;
    WriteFile(env.FilePath(QStringLiteral("a-file")), "not a folder");
    ASSERT_TRUE(QDir().mkpath(env.FilePath(QStringLiteral("locked"))));
    // Mode 0500 leaves the folder readable and enterable but not writable, so nothing can be
    // created inside it.
    ASSERT_TRUE(SetMode(env.FilePath(QStringLiteral("locked")), 0500));
    const struct {
        const char *what;
        QString tmpdir;
    } cases[] = {
        {"a missing folder", env.FilePath(QStringLiteral("missing"))},
        {"a file", env.FilePath(QStringLiteral("a-file"))},
        {"a folder nobody may write", env.FilePath(QStringLiteral("locked"))},
    };
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    int run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Root ignores the missing write bit, so the locked case would not fail there and is
        // skipped.
        if (::geteuid() == 0 && c.tmpdir.endsWith(QStringLiteral("locked")))
            continue;
        // The counter gives each case its own folder (ran-in-1, ran-in-2 and so on), so one run's
        // leftovers cannot hide another's.
        const QString folder = env.FilePath(QStringLiteral("ran-in-%1").arg(++run));
        WriteFile(folder + QStringLiteral("/kept.txt"), "kept");
        WriteFile(folder + QStringLiteral("/sub/kept.txt"), "kept too");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), c.tmpdir);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(folder);
        // Merging the channels puts a message written to either stream into the output searched
        // below.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(program, {QStringLiteral("--gtest_filter=") + filter});
        // A child that runs past two minutes fails this assertion, which also ends the remaining
        // cases.
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() != 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("no temporary folder for the test"))) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("[       OK ]"))) << output.toStdString();
        EXPECT_EQ(ReadFile(folder + QStringLiteral("/kept.txt")), "kept");
        EXPECT_EQ(ReadFile(folder + QStringLiteral("/sub/kept.txt")), "kept too");
    }
}

} // namespace testsupport
