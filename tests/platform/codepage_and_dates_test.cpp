/*
 * Checks the platform helpers for text and time. Text goes to and from the Windows-1250 code page.
 * Local times are packed into the two-word DOS format, including a real file's age. Times convert
 * to and from day counts since 1899-12-30. The clock and tick sources can be replaced for tests
 * and restored.
 */
#include "platform/ansi_codepage.h"
#include "platform/clock.h"
#include "platform/dos_datetime.h"
#include "platform/tdatetime.h"
#include "tests/support/test_environment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

TEST(AnsiCodePage, PolishLettersRoundTripThroughWindows1250)
{
    const QString polish = QStringLiteral(u"Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ €");
    const QByteArray ansi = ToAnsi(polish);
    // One byte per character, so each Polish letter and the euro sign map to a single code-page
    // byte.
    EXPECT_EQ(ansi.size(), polish.size());
    EXPECT_EQ(ansi.mid(2, 4), QByteArray("\xbf\xf3\xb3\xe6"));
    EXPECT_EQ(FromAnsi(ansi), polish);
    // Characters the code page lacks become one '?' each, and the round trip loses them.
    EXPECT_EQ(ToAnsi(QStringLiteral(u"日本")), QByteArray("??"));
    // Undefined bytes keep their number, as Windows maps them.
    EXPECT_EQ(FromAnsi(QByteArray("\x81\x98")), QStringLiteral(u"\u0081\u0098"));
}

// A local time and its expected packing: the date in the high 16 bits, the time in the low 16.
struct DosCase {
    QDateTime time;
    uint32_t packed;
};

TEST(DosDateTime, PacksLocalTimeInTwoSecondGrain)
{
    const DosCase cases[] = {
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)), 0x00210000u},
        {QDateTime(QDate(2018, 10, 30), QTime(9, 5, 7)), (uint32_t((38 << 9) | (10 << 5) | 30) << 16) | uint32_t((9 << 11) | (5 << 5) | 3)},
        {QDateTime(QDate(2107, 12, 31), QTime(23, 59, 59)), (uint32_t((127 << 9) | (12 << 5) | 31) << 16) | uint32_t((23 << 11) | (59 << 5) | 29)},
    };
    for (const DosCase &c : cases) {
        EXPECT_EQ(DateTimeToFileDate(c.time), c.packed) << c.time.toString().toStdString();
        // Unpacking gives back even seconds only, so 9:05:07 returns as 9:05:06.
        EXPECT_EQ(FileDateToDateTime(c.packed), c.time.addSecs(-(c.time.time().second() % 2)));
    }
    // Times before 1980 or after 2107 pack as 0, which then unpacks as invalid.
    EXPECT_EQ(DateTimeToFileDate(QDateTime(QDate(1979, 12, 31), QTime(23, 0))), 0u);
    EXPECT_EQ(DateTimeToFileDate(QDateTime(QDate(2108, 1, 1), QTime(0, 0))), 0u);
    EXPECT_FALSE(FileDateToDateTime(0).isValid()); // month 0
    EXPECT_FALSE(FileDateToDateTime(0x0021FFFFu).isValid()); // hour 31
}

TEST(DosDateTime, FileAgeOfARealFile)
{
    testsupport::TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("f.bin"));
    testsupport::WriteFile(path, "x");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2014, 11, 2), QTime(10, 20, 31)), QFileDevice::FileModificationTime));
    file.close();
    // The 31 seconds set on the file come back as 30 because of the two-second grain.
    EXPECT_EQ(FileDateToDateTime(FileAge(path)), QDateTime(QDate(2014, 11, 2), QTime(10, 20, 30)));
    // A file that does not exist has age 0.
    EXPECT_EQ(FileAge(env.FilePath(QStringLiteral("missing"))), 0u);
}

TEST(TDateTimeConversion, DayCountsFromTheEpoch)
{
    EXPECT_DOUBLE_EQ(ToTDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    // Two whole days after the epoch plus 18 / 24 = 0.75.
    EXPECT_DOUBLE_EQ(ToTDateTime(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
    // Before the epoch the whole part counts days back and the fraction is added away from zero:
    // day -1 at 6:00 is -1.25, not -0.75.
    EXPECT_DOUBLE_EQ(ToTDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    const QDateTime sample(QDate(2026, 12, 14), QTime(10, 11, 12, 500));
    // The conversion keeps milliseconds across a round trip.
    EXPECT_EQ(FromTDateTime(ToTDateTime(sample)), sample);
    EXPECT_EQ(FromTDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_FALSE(FromTDateTime(1e300).isValid());
}

// A time that falls in a daylight-saving gap of the machine's zone (such as
// 2014-03-30 02:30 in Poland) keeps its fields when kept in UTC.
TEST(TDateTimeConversion, WallClockTimesKeepTheirFields)
{
    // The fraction 2.5 / 24 is 02:30. The result is built in UTC, so a local hour that the zone
    // skips is not moved.
    const QDateTime wall = platform::WallClockFromTDateTime(41728.0 + 2.5 / 24);
    EXPECT_EQ(wall.timeSpec(), Qt::UTC);
    EXPECT_EQ(wall.date(), QDate(2014, 3, 30));
    EXPECT_EQ(wall.time(), QTime(2, 30));
    EXPECT_EQ(platform::WallClockFromTDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC));
    EXPECT_FALSE(platform::WallClockFromTDateTime(std::nan("")).isValid());
}

TEST(Clock, TestSourcesReplaceTheRealClock)
{
    const QDateTime fixed(QDate(2018, 10, 30), QTime(9, 5, 7, 42));
    // The lambda holds `fixed` by reference, so the sources are reset before it leaves scope.
    SetNowSourceForTests([&] { return fixed; });
    SetTickSourceForTests([] { return 1234u; });
    EXPECT_EQ(Now(), fixed);
    EXPECT_EQ(GetTickCount(), 1234u);
    SetNowSourceForTests({});
    SetTickSourceForTests({});
    // After the reset the real clock answers again, and it cannot be at the fixed 2018 moment.
    EXPECT_NE(Now(), fixed);
}
