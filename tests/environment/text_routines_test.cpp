/*
 * Checks the text routines for time stamps, dates and mis-read Polish letters. FormatTimeStamp
 * reads the clock through platform's replaceable now source, so the test fixes it and resets it
 * afterwards; the date readers are fed tables of texts with the result expected from each.
 */
#include "environment/text_routines.h"
#include "platform/ansi_codepage.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

TEST(FormatTimeStamp, NumbersWithoutLeadingZeros)
{
    platform::SetNowSourceForTests([] { return QDateTime(QDate(2018, 10, 30), QTime(9, 5, 7, 42)); });
    // Hour, minute and second come without zero padding, and milliseconds follow the last
    // underscore.
    EXPECT_EQ(FormatTimeStamp(), QStringLiteral("_2018-10-30_9-5-7_42"));
    platform::SetNowSourceForTests({});
}

struct DateCase {
    const char *text;
    TDateYMD expected;
};

TEST(ParseDateYMD, ScansLikeTheCLibrary)
{
    // Reading stops at the first text that breaks number-dash-number-dash-number and leaves the
    // rest 0: month and day take at most two digits ("112" gives 11, then '2' stops it), blanks
    // before a number are skipped, signs are kept, and an overlong year clamps to INT32_MAX.
    const DateCase cases[] = {
        {"2014-11-02", {2014, 11, 2}},
        {"2014-11", {2014, 11, 0}},
        {"14-3-6", {14, 3, 6}},
        {"2014-112-01", {2014, 11, 0}},
        {"abc", {0, 0, 0}},
        {"", {0, 0, 0}},
        {" 2014- 1-05", {2014, 1, 5}},
        {"2014-11-02 12:30:00", {2014, 11, 2}},
        {"-5--3-+1", {-5, -3, 1}},
        {"99999999999-1-1", {INT32_MAX, 1, 1}},
        {"2014/11/02", {2014, 0, 0}},
    };
    for (const DateCase &c : cases)
        EXPECT_EQ(ParseDateYMD(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(ReadIniDate, EveryFormOfTheDatabasesIniFiles)
{
    // Zero-padded or not, year first or last, with dashes or dots, plus an optional time; an
    // impossible day or hour, a missing day or slashes give an invalid QDateTime.
    const struct {
        const char *text;
        QDateTime expected;  // invalid: no date
    } cases[] = {
        {"2019-04-05", QDateTime(QDate(2019, 4, 5), QTime(0, 0))},
        {"2019-4-5", QDateTime(QDate(2019, 4, 5), QTime(0, 0))},
        {" 2019-04-05 10:00 ", QDateTime(QDate(2019, 4, 5), QTime(10, 0))},
        {"2019-04-05 10:00:30", QDateTime(QDate(2019, 4, 5), QTime(10, 0, 30))},
        {"5.4.2019", QDateTime(QDate(2019, 4, 5), QTime(0, 0))},
        {"05.04.2019 9:05", QDateTime(QDate(2019, 4, 5), QTime(9, 5))},
        {"2019.04.05", QDateTime(QDate(2019, 4, 5), QTime(0, 0))},
        {"30-10-2018", QDateTime(QDate(2018, 10, 30), QTime(0, 0))},
        {"2019-02-30", {}},
        {"2019-04-05 24:00", {}},
        {"2019-04", {}},
        {"2019/04/05", {}},
        {"", {}},
        {"0", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadIniDate(QString::fromLatin1(c.text)), c.expected) << c.text;
    EXPECT_EQ(ReadIniDateYMD(QStringLiteral("5.4.2019 10:00")), TDateYMD(2019, 4, 5));
    // Unlike ReadIniDate, this form keeps a partial date, with 0 for the missing day.
    EXPECT_EQ(ReadIniDateYMD(QStringLiteral("2014-11")), TDateYMD(2014, 11, 0));
}

TEST(RemovePolishLetters, FoldsTheMisreadPairsOnly)
{
    EXPECT_EQ(RemovePolishLetters(QStringLiteral(u"\u0139\u0081\u00C4\u2026d")), QStringLiteral("Lad"));
    EXPECT_EQ(RemovePolishLetters(QStringLiteral(u"Łąd")), QStringLiteral(u"Łąd"));
    EXPECT_EQ(RemovePolishLetters(QStringLiteral("plain text")), QStringLiteral("plain text"));
    // Every letter of the alphabet, as UTF-8 read in code page 1250.
    const QString asCp1250 = platform::FromAnsi(QStringLiteral(u"ĄĆĘŁŃÓŚŹŻąćęłńóśźż").toUtf8());
    EXPECT_EQ(RemovePolishLetters(asCp1250), QStringLiteral("ACELNOSZZacelnoszz"));
}
