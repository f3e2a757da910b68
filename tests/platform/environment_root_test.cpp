#include "platform/environment_root.h"
#include "tests/support/test_environment.h"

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

TEST(EnvironmentRoot, FallsBackToXdgDataHome)
{
    TestEnvironment env;
    ScopedEnv noRoot("QUILLON_ROOT", QByteArray());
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
