/*
 * Tests the path helpers. JoinUnder joins a relative path under a base, treating backslashes as
 * separators and dropping empty and "." components. It refuses climbs, absolute and drive or UNC
 * forms, and control characters, and SafeRelativeComponents and SafeRelativeComponentCount must
 * agree with it. ResolveCaseInsensitive matches existing entries whatever their case,
 * StaysInsideOnDisk follows links that really exist, and MapWindowsPath maps drive letters to
 * per-drive folders under the test root.
 */
#include "platform/drive_path.h"
#include "platform/safe_path.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using platform::JoinUnder;
using platform::ResolveCaseInsensitive;

// One JoinUnder case: the relative path given and the full path expected under "/base/dir/".
struct JoinCase {
    const char *relative;
    const char *expected; // nullptr: refused
};

class JoinUnderTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinUnderTest, StaysInsideTheBase)
{
    const JoinCase c = GetParam();
    // The base keeps its trailing slash, yet the expected results carry no double slash, and an
    // empty relative path gives "/base/dir" without the slash.
    const auto joined = JoinUnder(QStringLiteral("/base/dir/"), QString::fromUtf8(c.relative));
    if (!c.expected) {
        EXPECT_FALSE(joined.has_value()) << c.relative;
        // A refused path also has no component count, so a caller counting components cannot
        // accept what JoinUnder rejects.
        EXPECT_FALSE(platform::SafeRelativeComponentCount(QString::fromUtf8(c.relative)).has_value()) << c.relative;
        return;
    }
    // The count without the components agrees with the components.
    const auto components = platform::SafeRelativeComponents(QString::fromUtf8(c.relative));
    const auto count = platform::SafeRelativeComponentCount(QString::fromUtf8(c.relative));
    ASSERT_EQ(count.has_value(), components.has_value()) << c.relative;
    if (count) {
        EXPECT_EQ(*count, components->size()) << c.relative;
    }
    ASSERT_TRUE(joined.has_value()) << c.relative;
    EXPECT_EQ(*joined, QString::fromUtf8(c.expected));
    // Each accepted join must also pass IsInside against the base written without its trailing
    // slash.
    EXPECT_TRUE(platform::IsInside(QStringLiteral("/base/dir"), *joined));
}

// "a//./b/" becomes /base/dir/a/b because empty and "." components drop out. "a/.." is refused
// even though it would end at the base itself, and so are drive-relative "c:x.dll" and names
// holding a newline or DEL. "..." and "name..txt" pass as ordinary names.
INSTANTIATE_TEST_SUITE_P(Paths, JoinUnderTest, ::testing::Values(
    JoinCase{"", "/base/dir"},
    JoinCase{"file.txt", "/base/dir/file.txt"},
    JoinCase{"Sub\\Deeper\\file.txt", "/base/dir/Sub/Deeper/file.txt"},
    JoinCase{"a//./b/", "/base/dir/a/b"},
    JoinCase{"..\\..\\etc\\passwd", nullptr},
    JoinCase{"a/../../b", nullptr},
    JoinCase{"a/..", nullptr},
    JoinCase{"/etc/passwd", nullptr},
    JoinCase{"\\\\server\\share\\x", nullptr},
    JoinCase{"C:\\Windows\\x.dll", nullptr},
    JoinCase{"c:x.dll", nullptr},
    JoinCase{"bad\nname", nullptr},
    JoinCase{"bad\x7fname", nullptr},
    JoinCase{"...", "/base/dir/..."},
    JoinCase{"name..txt", "/base/dir/name..txt"}));

TEST(JoinUnder, UnderTheRootFolderGivesNoDoubleSlash)
{
    // With "/" as base the join gives "/a/b", not "//a/b", and an empty relative path returns the
    // base unchanged.
    EXPECT_EQ(JoinUnder(QStringLiteral("/"), QStringLiteral("a\\b")), QStringLiteral("/a/b"));
    EXPECT_EQ(JoinUnder(QStringLiteral("/"), QString()), QStringLiteral("/"));
}

TEST(ResolveCaseInsensitive, FindsExistingEntriesWhateverTheirCase)
{
    testsupport::TestEnvironment env;
    testsupport::WriteFile(env.FilePath(QStringLiteral("Prog/Data/Baza.INI")), "x");
    // Each component is matched case-insensitively against what exists, and the result takes the
    // spelling found on disk.
    EXPECT_EQ(*ResolveCaseInsensitive(env.Path(), QStringLiteral("prog\\DATA\\baza.ini")),
              env.FilePath(QStringLiteral("Prog/Data/Baza.INI")));
    // A missing component is kept as written, so a caller can create it.
    EXPECT_EQ(*ResolveCaseInsensitive(env.Path(), QStringLiteral("prog/new/File.txt")),
              env.FilePath(QStringLiteral("Prog/new/File.txt")));
    // A climbing path is refused here just as JoinUnder refuses it.
    EXPECT_FALSE(ResolveCaseInsensitive(env.Path(), QStringLiteral("../x")).has_value());
}

TEST(ResolveCaseInsensitive, PrefersTheExactName)
{
    testsupport::TestEnvironment env;
    testsupport::WriteFile(env.FilePath(QStringLiteral("a/readme.txt")), "lower");
    testsupport::WriteFile(env.FilePath(QStringLiteral("a/README.txt")), "upper");
    // When both spellings exist, the exact one is chosen rather than whichever the folder listing
    // returns first.
    EXPECT_EQ(*ResolveCaseInsensitive(env.Path(), QStringLiteral("a/README.txt")),
              env.FilePath(QStringLiteral("a/README.txt")));
}

// A path stays inside its base on disk only when no symbolic link on the
// way leads out of it.
TEST(StaysInsideOnDisk, FollowsLinksThatExist)
{
    testsupport::TestEnvironment env;
    const QString base = env.FilePath(QStringLiteral("base"));
    const QString outside = env.FilePath(QStringLiteral("outside"));
    testsupport::WriteFile(base + QStringLiteral("/real/file"), "in");
    testsupport::WriteFile(outside + QStringLiteral("/file"), "out");
    // Links made inside base: two lead to its own content, two lead out, one dangles, and
    // "real/up" leads out from inside a real subfolder.
    const struct {
        const char *link, *target;
    } links[] = {
        {"in", "base/real"},
        {"in_file", "base/real/file"},
        {"out", "outside"},
        {"out_file", "outside/file"},
        {"nowhere", "missing/file"},
        {"real/up", "outside"},
    };
    for (const auto &link : links) {
        ASSERT_TRUE(QFile::link(env.FilePath(QString::fromUtf8(link.target)),
                                base + QLatin1Char('/') + QString::fromUtf8(link.link)));
    }
    // base_link points at base itself, so every case is judged a second time through it.
    ASSERT_TRUE(QFile::link(base, env.FilePath(QStringLiteral("base_link"))));

    // Parts that do not exist yet cannot lead out, so "new/deeper/file" stays inside, but
    // "out/new/deeper" leaves because its existing prefix "out" is a link to outside.
    const struct {
        const char *path;
        bool inside;
    } cases[] = {
        {"", true},
        {"new/deeper/file", true},
        {"real/file", true},
        {"in/file", true},
        {"in/new/file", true},
        {"in_file", true},
        {"out", false},
        {"out/file", false},
        {"out/new/deeper", false},
        {"out_file", false},
        {"nowhere", false},   // creating the file would follow the link
        {"nowhere/x", false},
        {"real/up/new", false},
        {"../outside/file", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = base + QLatin1Char('/') + QString::fromUtf8(c.path);
        EXPECT_EQ(platform::StaysInsideOnDisk(base, path), c.inside);
        // A base reached through a link of its own is judged by its real folder.
        const QString throughLink = env.FilePath(QStringLiteral("base_link/")) + QString::fromUtf8(c.path);
        EXPECT_EQ(platform::StaysInsideOnDisk(env.FilePath(QStringLiteral("base_link")), throughLink), c.inside);
    }
    // Nothing can lead out of a base that does not exist yet.
    EXPECT_TRUE(platform::StaysInsideOnDisk(env.FilePath(QStringLiteral("later")),
                                            env.FilePath(QStringLiteral("later/a/b"))));
}

TEST(DrivePath, MapsDriveLettersIntoTheRoot)
{
    testsupport::TestEnvironment env;
    // root is the test environment's "root" folder, which every mapped path is expected under.
    const QString root = env.FilePath(QStringLiteral("root"));
    // The drive letter becomes lowercase drive_c, and backslashes become slashes.
    EXPECT_EQ(platform::MapWindowsPath(QStringLiteral("C:\\installationlog.txt")),
              root + QStringLiteral("/drive_c/installationlog.txt"));
    // Mixed separators are accepted, and the case of "Data" is kept.
    EXPECT_EQ(platform::MapWindowsPath(QStringLiteral("D:/Data\\x")), root + QStringLiteral("/drive_d/Data/x"));
    EXPECT_EQ(platform::SystemFolder(), root + QStringLiteral("/drive_c/windows/system32"));
    // A path with no drive letter maps to nothing (an empty string), and so does one that climbs
    // above the drive root.
    EXPECT_TRUE(platform::MapWindowsPath(QStringLiteral("relative\\x")).isEmpty());
    EXPECT_TRUE(platform::MapWindowsPath(QStringLiteral("C:\\..\\..\\etc")).isEmpty());
}
