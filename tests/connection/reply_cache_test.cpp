/*
 * Exercises the on-disk copies of server replies. Scramble is checked as its own inverse. Load
 * reads a plain copy as it is and a scrambled one back to plain. Save writes scrambled, or with
 * noDecode writes only a plain file whose name has "_de" appended. The later tests give it
 * missing, empty, folder, non-regular, linked and oversized paths and expect Load to return
 * nothing and Save to leave whatever is there untouched.
 */
#include "connection/reply_cache.h"
#include "connection/server_reply.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(ReplyCache, ScramblingTwiceGivesTheBytesBack)
{
    const QByteArray plain("[update]\r\nVersion=7\r\n<b>\xff\x00", 25);
    QByteArray bytes = plain;
    ReplyCache::Scramble(bytes);
    // The first byte must differ from '[' and '<', the bytes an INI or HTML reply begins with.
    EXPECT_NE(bytes[0], '[');
    EXPECT_NE(bytes[0], '<');
    ReplyCache::Scramble(bytes);
    EXPECT_EQ(bytes, plain);
}

TEST(ReplyCache, PlainCopyIsReadAsItIsAndSavedBackScrambled)
{
    testsupport::TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("TEMP/TFILES/log3"));
    WriteFile(path, "[update]\nx=1\n");
    const QByteArray reply = ReplyCache::Load(path);
    EXPECT_EQ(reply, QByteArray("[update]\nx=1\n"));
    // Saving a plain copy rewrites it scrambled, so the bytes on disk differ while Load still
    // returns the plain text.
    ReplyCache::Save(path, reply, false);
    const QByteArray onDisk = ReadFile(path);
    EXPECT_NE(onDisk, reply);
    EXPECT_EQ(ReplyCache::Load(path), reply);
}

TEST(ReplyCache, NoDecodeWritesOnlyThePlainCopy)
{
    testsupport::TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("log1"));
    ReplyCache::Save(path, "<html/>", true);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(ReadFile(path + QStringLiteral("_de")), QByteArray("<html/>"));
}

TEST(ReplyCache, MissingEmptyOrUnreadableCopiesReadAsNothing)
{
    testsupport::TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("log2"));
    // A missing file counts as locked and an existing empty one does not; both load as empty.
    EXPECT_TRUE(ReplyCache::IsFileLocked(path));
    EXPECT_TRUE(ReplyCache::Load(path).isEmpty());
    WriteFile(path, "");
    EXPECT_FALSE(ReplyCache::IsFileLocked(path));
    EXPECT_TRUE(ReplyCache::Load(path).isEmpty());
    // A folder in its place can neither be read nor replaced.
    const QString folder = env.FilePath(QStringLiteral("log4"));
    QDir().mkpath(folder);
    // Saving over a folder must leave it a folder.
    ReplyCache::Save(folder, "[a]\nb=1\n", false);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// A FIFO would block the read, a link to /dev/zero never end it; neither is
// replaced by a save.
TEST(ReplyCache, CopiesThatAreNoRegularFilesAreRefusedAndLeftInPlace)
{
    testsupport::TestEnvironment env;
    for (const testsupport::StandIn kind : testsupport::kNonRegularStandIns) {
        SCOPED_TRACE(testsupport::StandInName(kind));
        const QString path = env.FilePath(QString::fromLatin1(testsupport::StandInName(kind)));
        testsupport::MakeStandIn(path, kind);
        EXPECT_TRUE(ReplyCache::IsFileLocked(path));
        EXPECT_TRUE(ReplyCache::Load(path).isEmpty());
        ReplyCache::Save(path, "[a]\nb=1\n", false);
        EXPECT_TRUE(testsupport::HoldsStandIn(path, kind));
    }
}

// A link in the cache is no copy of ours: whoever planted it may have it
// name a file only root may read.
TEST(ReplyCache, NeitherALinkToACopyNorACopyAboveTheCapIsRead)
{
    testsupport::TestEnvironment env;
    const QString real = env.FilePath(QStringLiteral("real"));
    WriteFile(real, "[a]\n");
    const QString link = env.FilePath(QStringLiteral("log1"));
    ASSERT_TRUE(QFile::link(real, link));
    EXPECT_TRUE(ReplyCache::Load(link).isEmpty());
    // Saving through the link must not write to the file it points at.
    ReplyCache::Save(link, "[b]\n", false);
    EXPECT_EQ(ReadFile(real), QByteArray("[a]\n"));

    const QString huge = env.FilePath(QStringLiteral("log2"));
    // One byte past kMaxReplyBytes, the smallest size Load has to refuse.
    testsupport::MakeSparseFile(huge, kMaxReplyBytes + 1);
    EXPECT_TRUE(ReplyCache::Load(huge).isEmpty());
}
