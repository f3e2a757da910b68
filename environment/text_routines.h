#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// A year-month-day date as the databases' ini files write it.
struct TDateYMD {
    int32_t Year = 0;
    int32_t Month = 0;
    int32_t Day = 0;
    TDateYMD() = default;
    TDateYMD(int32_t year, int32_t month, int32_t day) : Year(year), Month(month), Day(day) {}
    bool operator==(const TDateYMD &) const = default;
};

// "_2018-10-30_9-5-7_42": local time, numbers without leading zeros; names
// the backups of replaced databases.
QString FormatTimeStamp();

// Reads "%d-%02d-%02d" as the C scan would: the fields it fills take their
// values, the others stay 0.
TDateYMD ParseDateYMD(const QString &text);

// The date texts of the databases' ini files as "yyyy-mm-dd": dots become
// dashes and day-first forms are turned round ("1.2.2014" gives
// "2014-02-01"); an empty text and "0" stay as they are, a day-first text
// too short to hold a year gives "2000-01-01". A text that starts with the
// year comes back as it is but for its dots, a time of day included.
QString NormalizeDate(const QString &text);

// The date of a database's ini (DATA) in every form the programs and the
// users' locales wrote it: day first or year first, with dots or dashes, one
// or two digits for month and day, and a time of day ("H:m" or "H:m:s")
// after it. Invalid when the text holds no whole date. Every reading of a
// local ini's date goes through here, so that a form one reader takes is
// never refused by another.
QDateTime ReadIniDate(const QString &text);

// The same as a year, month and day; a text that holds no whole date gives
// what the "%d-%02d-%02d" scan of its normal form fills ("2014-11" gives
// 2014, 11, 0), so that such a copy is older than every dated one.
TDateYMD ReadIniDateYMD(const QString &text);

// Folds the Polish letters that reach us as UTF-8 read in code page 1250
// (two characters each) into plain ASCII letters before texts go to the
// server. A letter held as one character is left alone.
QString RemovePolishLetters(const QString &text);
