#pragma once

// The values of Firebird's XSQLVARs as Qt values and back, for the statement
// (firebird_*.cpp and their tests only: the other files see
// TFirebirdStatement).
#include <ibase.h>

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

namespace firebird {

// Character sets by Firebird's numbers.
inline constexpr short kOctets = 1;
inline constexpr short kUnicodeFss = 3;
inline constexpr short kUtf8 = 4;

// The data type of a variable without its nullable bit.
int BaseType(const XSQLVAR &var);

// The number a SMALLINT, INTEGER or BIGINT variable holds, its scale not
// applied; the buffer need not be aligned for it.
qint64 IntegerOf(const XSQLVAR &var);

// The value of a variable that is no blob, its null indicator and its
// length word checked: what the server sends is not trusted to fit the
// column. TIMESTAMP and TIME come as QDateTime (a wall-clock time in UTC) and
// QTime, which hold milliseconds, or with `exactTimes` as
// TFirebirdTimestamp and TFirebirdTime, which keep Firebird's tenths of a
// millisecond. Raises EDatabaseError naming `column` for a value that does
// not fit its column or a type that cannot be read.
QVariant DecodeValue(const XSQLVAR &var, const QString &column, bool exactTimes);

// Firebird's day and time of day of a date and a time; an invalid value, or
// a date outside 1 January 1 to 31 December 9999, raises EDatabaseError
// rather than become some other day or midnight.
ISC_DATE EncodeDate(const QDate &date);
ISC_TIME EncodeTime(const QTime &time);

} // namespace firebird
