#include "platform/confined_folder.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::ConfinedFolder;
using testsupport::TestEnvironment;

namespace {

// Every case runs with the kernel's openat2 and with the walk used where
// the kernel lacks it.
class ConfinedFolderTest : public ::testing::TestWithParam<bool> {
protected:
    ConfinedFolderTest()
    {
        ConfinedFolder::UseOpenat2(GetParam());
        testsupport::WriteFile(Outside(QStringLiteral("secret")), "secret");
        testsupport::WriteFile(Base(QStringLiteral("own.txt")), "own");
        QDir().mkpath(Base(QStringLiteral("real")));
        QFile::link(env_.FilePath(QStringLiteral("outside")), Base(QStringLiteral("sub")));
        QFile::link(Outside(QStringLiteral("secret")), Base(QStringLiteral("file-link")));
        QFile::link(Outside(QStringLiteral("planted")), Base(QStringLiteral("dangling")));
    }
    ~ConfinedFolderTest() override { ConfinedFolder::UseOpenat2(true); }

    QString Base(const QString &name = {}) const
    {
        return env_.FilePath(QStringLiteral("base")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }
    QString Outside(const QString &name) const { return env_.FilePath(QStringLiteral("outside/") + name); }
    // What lies outside the base after an attack: only the secret, unchanged.
    void ExpectOutsideUntouched() const
    {
        EXPECT_EQ(QDir(env_.FilePath(QStringLiteral("outside"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList {QStringLiteral("secret")});
        EXPECT_EQ(testsupport::ReadFile(Outside(QStringLiteral("secret"))), "secret");
        EXPECT_EQ(QFileInfo(Outside(QStringLiteral("secret"))).permissions() & QFile::WriteOwner, QFile::WriteOwner);
    }

    TestEnvironment env_;
};

int Write(const ConfinedFolder &folder, const QString &path)
{
    const int fd = folder.Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        const bool written = ::write(fd, "new", 3) == 3;
        ::close(fd);
        return written ? 0 : -1;
    }
    return -1;
}

QString TemporaryName(const QString &fileName)
{
    return QStringLiteral(".") + fileName + QStringLiteral(".tmp");
}

TEST_P(ConfinedFolderTest, AttacksThroughLinksAndNamesAreRefusedAndLogged)
{
    const ConfinedFolder base(Base());
    ASSERT_TRUE(base.IsOpen());
    const timespec times[2] = {{0, 0}, {0, 0}};
    QString name;
    const struct {
        const char *attack;
        std::function<bool()> run;
        bool link;
    } cases[] = {
        {"a file written through a linked subfolder", [&] { return Write(base, Base(QStringLiteral("sub/b.dwx"))) == 0; }, true},
        {"a file written through a link to a file", [&] { return Write(base, Base(QStringLiteral("file-link"))) == 0; }, true},
        {"a file created through a dangling link", [&] { return Write(base, Base(QStringLiteral("dangling"))) == 0; }, true},
        {"a temporary file beside a target in a linked subfolder",
         [&] {
             const int fd = base.CreateBeside(Base(QStringLiteral("sub/b.dwx")), TemporaryName, name);
             return fd >= 0 && ::close(fd) == 0;
         },
         true},
        {"a name climbing out with ..", [&] { return Write(base, Base(QStringLiteral("real/../../outside/x"))) == 0; }, false},
        {"an absolute name elsewhere", [&] { return Write(base, Outside(QStringLiteral("x"))) == 0; }, false},
        {"folders made through a link", [&] { return base.MakeFolders(Base(QStringLiteral("sub/new/deeper"))); }, true},
        {"a folder made at a link", [&] { return base.MakeFolder(Base(QStringLiteral("dangling"))); }, true},
        {"a rename into a linked subfolder",
         [&] { return base.Rename(Base(QStringLiteral("own.txt")), Base(QStringLiteral("sub/own.txt")), true); }, true},
        {"a rename out of a linked subfolder",
         [&] { return base.Rename(Base(QStringLiteral("sub/secret")), Base(QStringLiteral("taken")), true); }, true},
        {"a file removed through a linked subfolder", [&] { return base.Remove(Base(QStringLiteral("sub/secret"))); }, true},
        {"a tree removed through a linked subfolder", [&] { return base.RemoveTree(Base(QStringLiteral("sub/secret"))); }, true},
        {"a hard link made in a linked subfolder",
         [&] { return base.HardLink(Base(QStringLiteral("own.txt")), Base(QStringLiteral("sub/own.txt"))); }, true},
        {"a hard link taken of a file through a link",
         [&] { return base.HardLink(Base(QStringLiteral("sub/secret")), Base(QStringLiteral("stolen"))); }, true},
        {"the mode of a link's target", [&] { return base.SetMode(Base(QStringLiteral("file-link")), 0444); }, true},
        {"the mode through a linked subfolder", [&] { return base.SetMode(Base(QStringLiteral("sub/secret")), 0444); }, true},
        {"the date of a link's target", [&] { return base.SetTimes(Base(QStringLiteral("file-link")), times); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attack);
        EXPECT_FALSE(c.run());
        EXPECT_EQ(base.MetLink(), c.link);
        EXPECT_FALSE(base.Error().isEmpty());
        EXPECT_EQ(base.Error().contains(QStringLiteral("symbolic link")), c.link) << base.Error().toStdString();
        ExpectOutsideUntouched();
    }
    EXPECT_EQ(testsupport::ReadFile(Base(QStringLiteral("own.txt"))), "own");
    EXPECT_FALSE(QFileInfo::exists(Base(QStringLiteral("stolen"))));
}

TEST_P(ConfinedFolderTest, WritesBelowTheBaseWork)
{
    const ConfinedFolder base(Base());
    ASSERT_TRUE(base.MakeFolders(Base(QStringLiteral("a/b/c"))));
    ASSERT_TRUE(base.MakeFolders(Base(QStringLiteral("a/b/c"))));
    ASSERT_EQ(Write(base, Base(QStringLiteral("a/b/c/f.txt"))), 0);
    QString name;
    const int fd = base.CreateBeside(Base(QStringLiteral("a/b/c/f.txt")), TemporaryName, name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(name, Base(QStringLiteral("a/b/c/.f.txt.tmp")));
    EXPECT_EQ(base.CreateBeside(Base(QStringLiteral("a/b/c/f.txt")), TemporaryName, name), -1);
    EXPECT_FALSE(base.Rename(Base(QStringLiteral("a/b/c/.f.txt.tmp")), Base(QStringLiteral("a/b/c/f.txt")), false));
    EXPECT_TRUE(base.Rename(Base(QStringLiteral("a/b/c/.f.txt.tmp")), Base(QStringLiteral("a/b/c/f.txt")), true));
    EXPECT_EQ(testsupport::ReadFile(Base(QStringLiteral("a/b/c/f.txt"))), "");
    EXPECT_TRUE(base.HardLink(Base(QStringLiteral("own.txt")), Base(QStringLiteral("a/own.txt"))));
    EXPECT_TRUE(base.SetMode(Base(QStringLiteral("a/own.txt")), 0444));
    EXPECT_EQ(QFileInfo(Base(QStringLiteral("own.txt"))).permissions() & QFile::WriteOwner, 0);
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    EXPECT_TRUE(base.SetTimes(Base(QStringLiteral("own.txt")), times));
    EXPECT_EQ(QFileInfo(Base(QStringLiteral("own.txt"))).lastModified().toSecsSinceEpoch(), 1000000000);
    // Links inside go themselves; what they point at stays.
    EXPECT_TRUE(base.Remove(Base(QStringLiteral("file-link"))));
    EXPECT_TRUE(base.RemoveTree(Base(QStringLiteral("sub"))));
    ASSERT_TRUE(QFile::link(env_.FilePath(QStringLiteral("outside")), Base(QStringLiteral("a/b/sub"))));
    EXPECT_TRUE(base.RemoveTree(Base(QStringLiteral("a"))));
    EXPECT_FALSE(QFileInfo::exists(Base(QStringLiteral("a"))));
    EXPECT_TRUE(base.Remove(Base(QStringLiteral("real"))));
    ExpectOutsideUntouched();
    EXPECT_FALSE(base.Remove(Base()));
}

// Once the base is open, the folder it names can be swapped for a link: the
// writes still land in the folder that was opened.
TEST_P(ConfinedFolderTest, ALinkPlantedInPlaceOfTheOpenedBaseIsNotWrittenThrough)
{
    const ConfinedFolder base(Base());
    ASSERT_TRUE(QFile::rename(Base(), env_.FilePath(QStringLiteral("moved"))));
    ASSERT_TRUE(QFile::link(env_.FilePath(QStringLiteral("outside")), Base()));
    EXPECT_EQ(Write(base, Base(QStringLiteral("new.txt"))), 0);
    EXPECT_EQ(testsupport::ReadFile(env_.FilePath(QStringLiteral("moved/new.txt"))), "new");
    ExpectOutsideUntouched();
}

// The base is the caller's choice: a link naming it is followed.
TEST_P(ConfinedFolderTest, TheBaseItselfMayBeALink)
{
    const ConfinedFolder base(Base(QStringLiteral("sub")));
    ASSERT_TRUE(base.IsOpen());
    EXPECT_EQ(Write(base, Base(QStringLiteral("sub/x"))), 0);
    EXPECT_EQ(testsupport::ReadFile(Outside(QStringLiteral("x"))), "new");
    EXPECT_FALSE(ConfinedFolder(Base(QStringLiteral("missing"))).IsOpen());
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, ConfinedFolderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Openat2" : "Walk"; });

} // namespace
