/*
 * Checks that LoadTextLines reads a CRLF text file directly or through a link, giving lines
 * without their line ends and honouring an optional byte limit. For entries from
 * kNonRegularStandIns or a missing path it returns an empty list with ok false, and it leaves the
 * entry in place.
 */
#include "platform/text_lines_file.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/test_environment.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(TextLinesFile, ReadsRegularFilesAndLinksToThemOnly)
{
    testsupport::TestEnvironment env;
    const QString real = env.FilePath(QStringLiteral("real.txt"));
    testsupport::WriteFile(real, "one\r\ntwo\r\nthree\r\n");
    const QString link = env.FilePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(real, link));
    bool ok = false;
    EXPECT_EQ(LoadTextLines(link, &ok), QStringList({"one", "two", "three"}));
    EXPECT_TRUE(ok);
    // The limit of 8 takes "one\r\ntwo", the first eight bytes, which splits into "one" and "two".
    EXPECT_EQ(LoadTextLines(real, &ok, 8), QStringList({"one", "two"}));
    EXPECT_TRUE(ok);
    for (const testsupport::StandIn kind : testsupport::kNonRegularStandIns) {
        SCOPED_TRACE(testsupport::StandInName(kind));
        const QString path = env.FilePath(QString::fromLatin1(testsupport::StandInName(kind)));
        testsupport::MakeStandIn(path, kind);
        // ok is set true before each call, so a false result shows that this call cleared it.
        ok = true;
        EXPECT_TRUE(LoadTextLines(path, &ok).isEmpty());
        EXPECT_FALSE(ok);
        EXPECT_TRUE(testsupport::HoldsStandIn(path, kind));
    }
    ok = true;
    EXPECT_TRUE(LoadTextLines(env.FilePath(QStringLiteral("missing")), &ok).isEmpty());
    EXPECT_FALSE(ok);
}
