/*
 * Checks where EnvironmentRoot and RuntimeFolder land for the variables that are set. A folder
 * that EnvironmentRoot or MakePrivateFolder creates gets mode 0700, while an existing folder keeps
 * its mode, and a file in the way is never taken for a folder. Each test builds a TestEnvironment,
 * whose default root is its "root" folder and whose runtime base is its "xdg-run" folder.
 * ScopedEnv restores a variable when it leaves scope.
 */
#include "platform/environment_root.h"
#include "tests/support/confined_changes.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::ScopedEnv;
using testsupport::TestEnvironment;

TEST(EnvironmentRoot, FollowsQuillonRootAndIsPrivate)
{
    TestEnvironment env;
    const QString root = platform::EnvironmentRoot();
    EXPECT_EQ(root, env.FilePath(QStringLiteral("root")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

namespace {

// Gives only the permission bits, or 0 when stat fails, so a missing path reads as 0. stat follows
// links.
unsigned ModeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

} // namespace

// QUILLON_ROOT may name a folder the user keeps for other things: only a
// folder the program makes itself is made private.
TEST(EnvironmentRoot, ExistingFolderKeepsItsModeAMissingOneIsMadePrivate)
{
    struct Case {
        const char *name;
        const char *folder;
        int existingMode;  // -1: missing
        unsigned mode;
    };
    const Case cases[] = {
        {"existing", "shared", 0755, 0755},
        {"existing, open to the group", "group", 0770, 0770},
        {"missing", "fresh", -1, 0700},
        {"missing with its parents", "a/b/c", -1, 0700},
    };
    // One environment serves every case, and each case uses its own folder, so no case sees
    // another's folder.
    TestEnvironment env;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = env.FilePath(QString::fromLatin1(c.folder));
        if (c.existingMode >= 0) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(testsupport::SetMode(folder, mode_t(c.existingMode)));
        }
        ScopedEnv root("QUILLON_ROOT", QFile::encodeName(folder));
        EXPECT_EQ(platform::EnvironmentRoot(), folder);
        EXPECT_EQ(ModeOf(folder), c.mode);
        // Called again on a folder that is already there, it succeeds and leaves the mode as the
        // first call found or made it.
        EXPECT_TRUE(platform::MakePrivateFolder(folder));
        EXPECT_EQ(ModeOf(folder), c.mode);
    }
}

TEST(EnvironmentRoot, AFileInTheWayIsNoFolder)
{
    TestEnvironment env;
    const QString file = env.FilePath(QStringLiteral("file"));
    testsupport::WriteFile(file, "not a folder");
    EXPECT_FALSE(platform::MakePrivateFolder(file));
    EXPECT_FALSE(platform::MakePrivateFolder(file + QStringLiteral("/below")));
    EXPECT_EQ(testsupport::ReadFile(file), "not a folder");
}

TEST(EnvironmentRoot, FallsBackToXdgDataHome)
{
    TestEnvironment env;
    ScopedEnv noRoot("QUILLON_ROOT", QByteArray());
    // ScopedEnv only empties the variable, so unsetting it tests the absent case. The saved value
    // still comes back at the end of the scope.
    qunsetenv("QUILLON_ROOT");
    ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(env.FilePath(QStringLiteral("data"))));
    EXPECT_EQ(platform::EnvironmentRoot(), env.FilePath(QStringLiteral("data/quillon")));
}

TEST(RuntimeFolder, PrefersXdgRuntimeDirElseRootRun)
{
    TestEnvironment env;
    EXPECT_EQ(platform::RuntimeFolder(), env.FilePath(QStringLiteral("xdg-run/quillon")));
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", QByteArray());
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::RuntimeFolder(), env.FilePath(QStringLiteral("root/run")));
    EXPECT_TRUE(QFileInfo(env.FilePath(QStringLiteral("root/run"))).isDir());
}
