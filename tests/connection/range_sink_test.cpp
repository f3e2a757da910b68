#include "connection/range_sink.h"
#include "tests/support/test_environment.h"

#include <QFile>

#include <gtest/gtest.h>

// A range lands at its offset in the partial file, but never through a
// symbolic link put at the file's name.
TEST(RangeSink, WritesAtItsOffsetButNotThroughALink)
{
    struct Case {
        const char *what;
        bool link;
        QByteArray expected; // of the file the name leads to
    };
    const Case cases[] = {
        {"partial file", false, QByteArray("0123abcdef")},
        {"link to a file elsewhere", true, QByteArray("0123456789")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TestEnvironment env;
        const QString elsewhere = env.FilePath(QStringLiteral("elsewhere"));
        const QString partial = env.FilePath(QStringLiteral("partial"));
        testsupport::WriteFile(c.link ? elsewhere : partial, "0123456789");
        if (c.link) {
            ASSERT_TRUE(QFile::link(elsewhere, partial));
        }
        {
            TRangeSink sink(partial, 4, 6);
            const bool written = sink.write("abcdef", 6) == 6;
            EXPECT_EQ(sink.Finish(), !c.link);
            EXPECT_EQ(written, !c.link);
            EXPECT_EQ(sink.WriteFailed(), c.link);
        }
        EXPECT_EQ(testsupport::ReadFile(c.link ? elsewhere : partial), c.expected);
    }
}
