/*
 * Tests ConfinedFolder, which opens a base folder and does file operations only at paths that
 * resolve beneath it. These operations are open, create beside, make folders, rename, remove,
 * remove a tree, hard link, set mode and set times. After each operation the object reports the
 * last error and whether a symbolic link caused a refusal. The fixture builds links that lead out
 * by every road, and each test runs twice: with openat2 and with the path walk, chosen by a
 * process-wide switch set before the base is opened. A separate child-process test installs a
 * seccomp filter that refuses openat2, to show the walk is taken and keeps the same rules.
 */
#include "platform/confined_folder.h"
#include "tests/support/confined_changes.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <functional>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using platform::ConfinedFolder;
using testsupport::TestEnvironment;

namespace {

// Every case runs with the kernel's openat2 and with the walk used where
// the kernel lacks it.
class ConfinedFolderTest : public ::testing::TestWithParam<bool> {
protected:
    // The switch is set before any ConfinedFolder exists, since the folders built in each test
    // body read it. Under base the fixture holds own.txt, an empty folder real and the links;
    // outside holds only secret.
    ConfinedFolderTest()
    {
        ConfinedFolder::UseOpenat2(GetParam());
        testsupport::WriteFile(Outside(QStringLiteral("secret")), "secret");
        testsupport::WriteFile(Base(QStringLiteral("own.txt")), "own");
        QDir().mkpath(Base(QStringLiteral("real")));
        // QFile::link takes the target first and the new link's name second.
        QFile::link(env_.FilePath(QStringLiteral("outside")), Base(QStringLiteral("sub")));
        QFile::link(Outside(QStringLiteral("secret")), Base(QStringLiteral("file-link")));
        // The target does not exist, so any create that follows this link would leave a planted
        // file that ExpectOutsideUntouched finds.
        QFile::link(Outside(QStringLiteral("planted")), Base(QStringLiteral("dangling")));
        // Links that lead out by other roads.
        QFile::link(QStringLiteral("../outside"), Base(QStringLiteral("up")));
        // The first component names a real folder inside, and only the second .. leaves the base.
        QFile::link(QStringLiteral("real/../../outside"), Base(QStringLiteral("real-up")));
        // chain1 leads to chain2, then real/../up, then outside: three hops before the path
        // escapes.
        QFile::link(QStringLiteral("chain2"), Base(QStringLiteral("chain1")));
        QFile::link(QStringLiteral("real/../up"), Base(QStringLiteral("chain2")));
        // An absolute link, even to a folder inside the base, is expected to be refused.
        QFile::link(Base(QStringLiteral("real")), Base(QStringLiteral("absolute-inside")));
        QFile::link(QStringLiteral("/proc/self/cwd"), Base(QStringLiteral("magic")));
        // These two links point at each other, so resolving either never reaches an entry.
        QFile::link(QStringLiteral("loop2"), Base(QStringLiteral("loop1")));
        QFile::link(QStringLiteral("loop1"), Base(QStringLiteral("loop2")));
    }
    // Puts the switch back to the kernel path so that later suites do not inherit the walk.
    ~ConfinedFolderTest() override { ConfinedFolder::UseOpenat2(true); }

    QString Base(const QString &name = {}) const
    {
        // With no name it returns the base folder itself, with no trailing slash.
        return env_.FilePath(QStringLiteral("base")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }
    QString Outside(const QString &name) const { return env_.FilePath(QStringLiteral("outside/") + name); }
    // What lies outside the base after an attack: only the secret, unchanged.
    void ExpectOutsideUntouched() const
    {
        // Hidden entries count as well, so a leaked dot-named temporary file would show up here.
        EXPECT_EQ(QDir(env_.FilePath(QStringLiteral("outside"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList {QStringLiteral("secret")});
        EXPECT_EQ(testsupport::ReadFile(Outside(QStringLiteral("secret"))), "secret");
        // A mode of 0444 applied through a link would clear this bit on the secret.
        EXPECT_EQ(QFileInfo(Outside(QStringLiteral("secret"))).permissions() & QFile::WriteOwner, QFile::WriteOwner);
    }

    TestEnvironment env_;
};

int Write(const ConfinedFolder &folder, const QString &path)
{
    // Creates or truncates the file and writes three bytes; the result is 0 only when the open and
    // the full write both succeed.
    const platform::FileDescriptor fd = folder.Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return fd.IsOpen() && ::write(fd.get(), "new", 3) == 3 ? 0 : -1;
}

QString TemporaryName(const QString &fileName)
{
    // For f.txt this gives .f.txt.tmp in the same folder, as the test below confirms.
    return QStringLiteral(".") + fileName + QStringLiteral(".tmp");
}

TEST_P(ConfinedFolderTest, AttacksThroughLinksAndNamesAreRefusedAndLogged)
{
    const ConfinedFolder base(Base());
    ASSERT_TRUE(base.IsOpen());
    // Both times are zero, so a call that passed through the link would visibly reset the secret's
    // times.
    const timespec times[2] = {{0, 0}, {0, 0}};
    // Out parameter of CreateBeside; it receives the full path of the temporary file.
    QString name;
    const struct {
        const char *attack;
        std::function<bool()> run;
        // True when the refusal must be reported as caused by a symbolic link. Paths refused by
        // name alone, through .. or as an absolute path elsewhere, expect false.
        bool link;
    } cases[] = {
        {"a file written through a linked subfolder", [&] { return Write(base, Base(QStringLiteral("sub/b.dwx"))) == 0; }, true},
        {"a file written through a link to a file", [&] { return Write(base, Base(QStringLiteral("file-link"))) == 0; }, true},
        {"a file created through a dangling link", [&] { return Write(base, Base(QStringLiteral("dangling"))) == 0; }, true},
        {"a temporary file beside a target in a linked subfolder",
         [&] {
             return base.CreateBeside(Base(QStringLiteral("sub/b.dwx")), TemporaryName, name).IsOpen();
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
        {"a file written through a relative link climbing out", [&] { return Write(base, Base(QStringLiteral("up/x"))) == 0; }, true},
        {"a file written through a link climbing out through a folder",
         [&] { return Write(base, Base(QStringLiteral("real-up/x"))) == 0; }, true},
        {"a file written through a chain of links ending outside",
         [&] { return Write(base, Base(QStringLiteral("chain1/x"))) == 0; }, true},
        {"a file written through an absolute link, even one naming a folder inside",
         [&] { return Write(base, Base(QStringLiteral("absolute-inside/x"))) == 0; }, true},
        {"a file written through a link to a /proc magic link",
         [&] { return Write(base, Base(QStringLiteral("magic/x"))) == 0; }, true},
        {"a file written through a loop of links", [&] { return Write(base, Base(QStringLiteral("loop1/x"))) == 0; }, true},
        {"folders made through a link climbing out", [&] { return base.MakeFolders(Base(QStringLiteral("up/new"))); }, true},
        {"a rename out through a chain of links",
         [&] { return base.Rename(Base(QStringLiteral("own.txt")), Base(QStringLiteral("chain1/own.txt")), true); }, true},
        {"a tree removed through a link climbing out", [&] { return base.RemoveTree(Base(QStringLiteral("up/secret"))); }, true},
    };
    // One const base serves every case, so MetLink and Error must describe only the latest call.
    // The name-only cases come after link cases and expect MetLink false.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attack);
        EXPECT_FALSE(c.run());
        EXPECT_EQ(base.MetLink(), c.link);
        EXPECT_FALSE(base.Error().isEmpty());
        EXPECT_EQ(base.Error().contains(QStringLiteral("symbolic link")), c.link) << base.Error().toStdString();
        // Checked after each case, so the scoped trace names the first one that reaches outside.
        ExpectOutsideUntouched();
    }
    // Neither the refused rename nor the refused hard link touched the own file or left a stolen
    // name.
    EXPECT_EQ(testsupport::ReadFile(Base(QStringLiteral("own.txt"))), "own");
    EXPECT_FALSE(QFileInfo::exists(Base(QStringLiteral("stolen"))));
}

TEST_P(ConfinedFolderTest, WritesBelowTheBaseWork)
{
    const ConfinedFolder base(Base());
    ASSERT_TRUE(base.MakeFolders(Base(QStringLiteral("a/b/c"))));
    // Making folders that already exist succeeds.
    ASSERT_TRUE(base.MakeFolders(Base(QStringLiteral("a/b/c"))));
    ASSERT_EQ(Write(base, Base(QStringLiteral("a/b/c/f.txt"))), 0);
    QString name;
    ASSERT_TRUE(base.CreateBeside(Base(QStringLiteral("a/b/c/f.txt")), TemporaryName, name).IsOpen());
    EXPECT_EQ(name, Base(QStringLiteral("a/b/c/.f.txt.tmp")));
    // A second temporary file for the same target cannot be created while the first is still
    // there.
    EXPECT_FALSE(base.CreateBeside(Base(QStringLiteral("a/b/c/f.txt")), TemporaryName, name).IsOpen());
    // The last argument allows replacing an existing target; without it the rename onto f.txt is
    // refused.
    EXPECT_FALSE(base.Rename(Base(QStringLiteral("a/b/c/.f.txt.tmp")), Base(QStringLiteral("a/b/c/f.txt")), false));
    EXPECT_TRUE(base.Rename(Base(QStringLiteral("a/b/c/.f.txt.tmp")), Base(QStringLiteral("a/b/c/f.txt")), true));
    // The temporary file was empty, so the replaced f.txt reads as empty.
    EXPECT_EQ(testsupport::ReadFile(Base(QStringLiteral("a/b/c/f.txt"))), "");
    EXPECT_TRUE(base.HardLink(Base(QStringLiteral("own.txt")), Base(QStringLiteral("a/own.txt"))));
    // a/own.txt is a hard link to own.txt, so its mode shows on own.txt.
    EXPECT_TRUE(base.SetMode(Base(QStringLiteral("a/own.txt")), 0444));
    EXPECT_EQ(QFileInfo(Base(QStringLiteral("own.txt"))).permissions() & QFile::WriteOwner, 0);
    // Access time first, then modification time; the modification time is read back in seconds.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    EXPECT_TRUE(base.SetTimes(Base(QStringLiteral("own.txt")), times));
    EXPECT_EQ(QFileInfo(Base(QStringLiteral("own.txt"))).lastModified().toSecsSinceEpoch(), 1000000000);
    // Links inside go themselves; what they point at stays.
    EXPECT_TRUE(base.Remove(Base(QStringLiteral("file-link"))));
    EXPECT_TRUE(base.RemoveTree(Base(QStringLiteral("sub"))));
    // A link planted deep in the tree must be removed as itself, with no descent into outside.
    ASSERT_TRUE(QFile::link(env_.FilePath(QStringLiteral("outside")), Base(QStringLiteral("a/b/sub"))));
    EXPECT_TRUE(base.RemoveTree(Base(QStringLiteral("a"))));
    EXPECT_FALSE(QFileInfo::exists(Base(QStringLiteral("a"))));
    // Remove also takes an empty folder such as real.
    EXPECT_TRUE(base.Remove(Base(QStringLiteral("real"))));
    ExpectOutsideUntouched();
    // The base itself cannot be removed through its own handle.
    EXPECT_FALSE(base.Remove(Base()));
}

// A product may keep a folder under a second name, as Linux packages often
// do: links that stay beneath the base lead where they point, and a link at
// the end of a path is still the entry itself.
TEST_P(ConfinedFolderTest, LinksThatStayBeneathTheBaseAreFollowed)
{
    QDir().mkpath(Base(QStringLiteral("share/dodatki")));
    QDir().mkpath(Base(QStringLiteral("lib/deep")));
    ASSERT_TRUE(QFile::link(QStringLiteral("share/dodatki"), Base(QStringLiteral("dodatki"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../share"), Base(QStringLiteral("lib/deep/up"))));
    // via reaches share/dodatki through lib/deep/up, a second link, and ends with a slash.
    ASSERT_TRUE(QFile::link(QStringLiteral("lib/deep/up/dodatki/"), Base(QStringLiteral("via"))));
    const ConfinedFolder base(Base());
    // The path goes through the dodatki link, which stays beneath the base, so the file lands in
    // share/dodatki.
    ASSERT_EQ(Write(base, Base(QStringLiteral("dodatki/a.dll"))), 0) << base.Error().toStdString();
    EXPECT_EQ(testsupport::ReadFile(Base(QStringLiteral("share/dodatki/a.dll"))), "new");
    ASSERT_TRUE(base.MakeFolders(Base(QStringLiteral("dodatki/sub/deeper")))) << base.Error().toStdString();
    EXPECT_TRUE(QFileInfo(Base(QStringLiteral("share/dodatki/sub/deeper"))).isDir());
    ASSERT_EQ(Write(base, Base(QStringLiteral("via/sub/b.dll"))), 0) << base.Error().toStdString();
    EXPECT_EQ(testsupport::ReadFile(Base(QStringLiteral("share/dodatki/sub/b.dll"))), "new");
    QString name;
    // The temporary file is reached through lib/deep/up and then renamed by its dodatki path; both
    // paths name one folder.
    ASSERT_TRUE(base.CreateBeside(Base(QStringLiteral("lib/deep/up/dodatki/c.dll")), TemporaryName, name).IsOpen())
        << base.Error().toStdString();
    EXPECT_TRUE(base.Rename(name, Base(QStringLiteral("dodatki/c.dll")), false)) << base.Error().toStdString();
    EXPECT_TRUE(QFileInfo::exists(Base(QStringLiteral("share/dodatki/c.dll"))));
    // The hard link and the removal below use two different link paths to the same share/dodatki
    // files.
    EXPECT_TRUE(base.HardLink(Base(QStringLiteral("dodatki/c.dll")), Base(QStringLiteral("via/d.dll"))));
    EXPECT_TRUE(base.SetMode(Base(QStringLiteral("dodatki/a.dll")), 0640));
    EXPECT_EQ(QFileInfo(Base(QStringLiteral("share/dodatki/a.dll"))).permissions() & QFile::WriteOther, 0);
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    EXPECT_TRUE(base.SetTimes(Base(QStringLiteral("via/a.dll")), times));
    EXPECT_TRUE(base.Remove(Base(QStringLiteral("dodatki/d.dll"))));
    EXPECT_FALSE(QFileInfo::exists(Base(QStringLiteral("share/dodatki/d.dll"))));
    // A link at the end is taken as itself: not opened, renamed or removed
    // through.
    EXPECT_FALSE(base.Open(Base(QStringLiteral("dodatki")), O_RDONLY).IsOpen());
    EXPECT_TRUE(base.MetLink());
    EXPECT_FALSE(base.SetMode(Base(QStringLiteral("dodatki")), 0700));
    // Only the via link goes; the files it leads to stay in share/dodatki.
    EXPECT_TRUE(base.RemoveTree(Base(QStringLiteral("via"))));
    EXPECT_TRUE(QFileInfo::exists(Base(QStringLiteral("share/dodatki/sub/b.dll"))));
    ExpectOutsideUntouched();
}

// Once the base is open, the folder it names can be swapped for a link: the
// writes still land in the folder that was opened.
TEST_P(ConfinedFolderTest, ALinkPlantedInPlaceOfTheOpenedBaseIsNotWrittenThrough)
{
    const ConfinedFolder base(Base());
    // The base is opened before the swap, so it holds the original folder rather than its name.
    ASSERT_TRUE(testsupport::Move(Base(), env_.FilePath(QStringLiteral("moved"))));
    ASSERT_TRUE(QFile::link(env_.FilePath(QStringLiteral("outside")), Base()));
    // The path still names the base, but the write is made relative to the held folder and lands
    // in moved.
    EXPECT_EQ(Write(base, Base(QStringLiteral("new.txt"))), 0);
    EXPECT_EQ(testsupport::ReadFile(env_.FilePath(QStringLiteral("moved/new.txt"))), "new");
    ExpectOutsideUntouched();
}

// The base is the caller's choice: a link naming it is followed.
TEST_P(ConfinedFolderTest, TheBaseItselfMayBeALink)
{
    // The link to outside is followed once, when the base is opened; paths given later use the
    // link's name.
    const ConfinedFolder base(Base(QStringLiteral("sub")));
    ASSERT_TRUE(base.IsOpen());
    EXPECT_EQ(Write(base, Base(QStringLiteral("sub/x"))), 0);
    // This write is meant to land outside, since that is where the chosen base lies.
    EXPECT_EQ(testsupport::ReadFile(Outside(QStringLiteral("x"))), "new");
    // A base that does not exist gives an object that is not open.
    EXPECT_FALSE(ConfinedFolder(Base(QStringLiteral("missing"))).IsOpen());
}

// A base inside a trusted one (a download cache below the product) is
// reached with no link followed, not even one that stays beneath; once
// open it holds its folder whatever becomes of the name.
TEST_P(ConfinedFolderTest, ABaseInsideAnotherIsReachedWithNoLinkFollowed)
{
    QDir().mkpath(Base(QStringLiteral("real/deeper")));
    const ConfinedFolder outer(Base());
    const struct {
        const char *inner;
        bool opens;
    } cases[] = {
        {"real", true},
        {"real/deeper", true},
        {"sub", false},             // a link out
        {"absolute-inside", false}, // a link that stays inside
        {"real-up/x", false},       // a link on the way
        {"own.txt", false},         // no folder
        {"missing", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.inner);
        // The inner base is opened through the outer one; per the cases, any link on the way is
        // refused, even one that stays inside.
        const ConfinedFolder inner(outer, Base(QLatin1String(c.inner)));
        EXPECT_EQ(inner.IsOpen(), c.opens) << inner.Error().toStdString();
    }
    // The refusal of a link that stays inside is still reported as meeting a link.
    EXPECT_TRUE(ConfinedFolder(outer, Base(QStringLiteral("absolute-inside"))).MetLink());
    // A path outside the outer base cannot become an inner base.
    EXPECT_FALSE(ConfinedFolder(outer, Outside(QStringLiteral("x"))).IsOpen());

    const ConfinedFolder held(outer, Base(QStringLiteral("real")));
    ASSERT_TRUE(testsupport::Move(Base(QStringLiteral("real")), Base(QStringLiteral("moved"))));
    ASSERT_TRUE(QFile::link(env_.FilePath(QStringLiteral("outside")), Base(QStringLiteral("real"))));
    // The copy from Duplicate holds the same folder: after the rename and the planted link, the
    // write still lands in moved.
    EXPECT_EQ(Write(held.Duplicate(), Base(QStringLiteral("real/new.txt"))), 0);
    EXPECT_EQ(testsupport::ReadFile(Base(QStringLiteral("moved/new.txt"))), "new");
    ExpectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, ConfinedFolderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Openat2" : "Walk"; });

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
// With no known architecture the filter cannot be built, and the test below skips.
constexpr uint32_t kAuditArch = 0;
#endif

// A seccomp filter as container runtimes install one: openat2 answered with
// `error` and never run.
bool RefuseOpenat2(int error)
{
    // Loads the architecture; any other ABI is allowed through untouched. For this one it loads
    // the call number, answers openat2 with the given errno and allows every other call.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The length is the instruction count, seven.
    const sock_fprog program {sizeof filter / sizeof filter[0], filter};
    // No-new-privileges must be set first so the filter can be installed without privilege. The
    // filter then stays for the rest of the process, which is why it is installed only in the
    // child.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Container runtimes answer the system calls their filter does not know
// with EPERM, some with ENOSYS: the confined operations then walk the path
// themselves, under the same rules.
class ConfinedFolderUnderFilterTest : public ::testing::TestWithParam<int> {
protected:
    // Unlike the fixture above, this Base always needs a name.
    QString Base(const QString &name) const { return env_.FilePath(QStringLiteral("base/") + name); }
    TestEnvironment env_;
};

TEST_P(ConfinedFolderUnderFilterTest, WritesWalkThePathWhenOpenat2IsRefused)
{
    if (kAuditArch == 0)
        GTEST_SKIP() << "no seccomp architecture known for this machine";
    // The threadsafe style re-runs the test binary for the child, so the filter installed there
    // never reaches the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const testsupport::ChildTemporaryFolders children(env_.FilePath(QStringLiteral("children")));
    EXPECT_EXIT(
        {
            QDir().mkpath(Base(QStringLiteral("share/dodatki")));
            QDir().mkpath(env_.FilePath(QStringLiteral("outside")));
            QFile::link(QStringLiteral("share/dodatki"), Base(QStringLiteral("dodatki")));
            QFile::link(QStringLiteral("../outside"), Base(QStringLiteral("up")));
            if (!RefuseOpenat2(GetParam()))
                testsupport::EndChild(false, QStringLiteral("no seccomp filter"));
            open_how how {};
            const bool refused = ::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how) == -1 && errno == GetParam();
            const ConfinedFolder base(env_.FilePath(QStringLiteral("base")));
            const bool written = Write(base, Base(QStringLiteral("dodatki/a.dll"))) == 0 && base.MakeFolders(Base(QStringLiteral("dodatki/sub")))
                              && testsupport::ReadFile(Base(QStringLiteral("share/dodatki/a.dll"))) == "new";
            const QString writeError = base.Error();
            const bool leftOut = Write(base, Base(QStringLiteral("up/x"))) != 0 && base.MetLink()
                              && !QFileInfo::exists(env_.FilePath(QStringLiteral("outside/x")));
            testsupport::EndChild(refused && written && leftOut,
                                  QStringLiteral("refused %1, written %2 (%3), left out %4")
                                      .arg(refused).arg(written).arg(writeError).arg(leftOut));
        },
        ::testing::ExitedWithCode(0), "refused 1, written 1 \\(\\), left out 1");
}

// Both errnos runtimes use for calls they block are covered.
INSTANTIATE_TEST_SUITE_P(Errors, ConfinedFolderUnderFilterTest, ::testing::Values(EPERM, ENOSYS),
                         [](const ::testing::TestParamInfo<int> &info) { return info.param == EPERM ? "EPERM" : "ENOSYS"; });

} // namespace
