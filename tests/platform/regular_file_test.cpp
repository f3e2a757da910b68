/*
 * Checks ReadRegularFile, which returns a status, the bytes read up to a cap, whether the whole
 * file fit, a problem text and an identity. Regular files and links to them are read at several
 * caps. Entries from kNonRegularStandIns are refused without being read. Missing paths, dangling
 * links and paths under a file get their own statuses, and a sparse 3 GiB file is read only as far
 * as its cap.
 */
#include "platform/regular_file.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/test_environment.h"

#include <QFile>

#include <gtest/gtest.h>

using platform::FileRead;
using platform::ReadRegularFile;
using testsupport::TestEnvironment;

TEST(RegularFile, ReadsRegularFilesAndLinksToThemUpToTheCap)
{
    TestEnvironment env;
    const QString file = env.FilePath(QStringLiteral("store"));
    testsupport::WriteFile(file, "0123456789");
    const QString link = env.FilePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(file, link));
    testsupport::WriteFile(env.FilePath(QStringLiteral("empty")), {});
    // The 10-byte "store" counts as whole at cap 10 because it fits exactly, while cap 9 yields
    // "012345678" and not whole. Cap 0 on "store" reads nothing and is not whole, but cap 0 on the
    // empty file is whole.
    const struct {
        const char *name;
        qint64 cap;
        QByteArray bytes;
        bool whole;
    } cases[] = {
        {"store", 100, "0123456789", true},
        {"store", 10, "0123456789", true},
        {"store", 9, "012345678", false},
        {"store", 0, "", false},
        {"link", 10, "0123456789", true},
        {"empty", 0, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " cap " << c.cap);
        const platform::RegularFile read = ReadRegularFile(env.FilePath(QString::fromLatin1(c.name)), c.cap);
        ASSERT_EQ(read.status, FileRead::Read);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_EQ(read.whole, c.whole);
        // A problem text is set exactly when the read stopped short, so its emptiness tracks
        // whole.
        EXPECT_EQ(read.problem.isEmpty(), c.whole) << read.problem.toStdString();
        EXPECT_FALSE(read.identity.isEmpty());
    }
}

// Each would hang or grow without bound if it were opened and read like a
// file; the test completing is the check.
TEST(RegularFile, RefusesEverythingElseUnread)
{
    TestEnvironment env;
    for (const testsupport::StandIn kind : testsupport::kNonRegularStandIns) {
        SCOPED_TRACE(testsupport::StandInName(kind));
        const QString path = env.FilePath(QString::fromLatin1(testsupport::StandInName(kind)));
        testsupport::MakeStandIn(path, kind);
        const platform::RegularFile read = ReadRegularFile(path, 1 << 20);
        EXPECT_EQ(read.status, FileRead::NotRegular);
        EXPECT_TRUE(read.bytes.isEmpty());
        EXPECT_EQ(read.problem, QStringLiteral("not a regular file"));
        // The entry must still be there as it was made, so refusing it neither consumed nor
        // replaced it.
        EXPECT_TRUE(testsupport::HoldsStandIn(path, kind));
    }
    EXPECT_EQ(ReadRegularFile(env.FilePath(QStringLiteral("missing")), 10).status, FileRead::Missing);
    const QString dangling = env.FilePath(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(env.FilePath(QStringLiteral("nowhere")), dangling));
    // A link whose target does not exist reports Missing, like an absent path, not Failed.
    EXPECT_EQ(ReadRegularFile(dangling, 10).status, FileRead::Missing);
    const QString file = env.FilePath(QStringLiteral("file"));
    testsupport::WriteFile(file, "x");
    // Treating a regular file as a folder gives Failed with a problem text, which is distinct from
    // Missing.
    const platform::RegularFile below = ReadRegularFile(file + QStringLiteral("/below"), 10);
    EXPECT_EQ(below.status, FileRead::Failed);
    EXPECT_FALSE(below.problem.isEmpty());
}

TEST(RegularFile, AHugeSparseFileIsReadOnlyToTheCap)
{
    TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("huge"));
    // The qint64 cast keeps 3 << 30 = 3,221,225,472 from overflowing int. The file is sparse, so
    // it takes little disk and every byte reads as zero.
    testsupport::MakeSparseFile(path, qint64(3) << 30);
    const platform::RegularFile read = ReadRegularFile(path, 4096);
    ASSERT_EQ(read.status, FileRead::Read);
    EXPECT_FALSE(read.whole);
    EXPECT_EQ(read.bytes, QByteArray(4096, '\0'));
    // The problem text names the cap that cut the read short.
    EXPECT_EQ(read.problem, QStringLiteral("larger than 4096 bytes"));
}
