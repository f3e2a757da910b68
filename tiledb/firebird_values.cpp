// Fixed-point columns (prices) are read as decimal texts and written through a text parameter, so
// no digit goes through a double. Timestamps are wall-clock values without a time zone (a QDateTime
// in UTC), read and written as Firebird's own day and time of day, never through the local zone, so
// no daylight-saving rule of the local zone shifts or voids them; the update copies them as
// Firebird keeps them, tenths of a millisecond and all (TFirebirdTimestamp, TFirebirdTime). An
// invalid date or time is refused, never written as another day or as midnight. firebird_values
// turns a row's XSQLVARs into values (a VARCHAR's length word checked against its column before it
// is used) and dates and times into Firebird's. Blobs of a table are read when asked for, by the id
// the row holds (by the row's key once the transaction that read the id has ended).
#include "tiledb/firebird_values.h"

#include "tiledb/data_set.h"
#include "tiledb/firebird_statement.h"

#include <QDateTime>

#include <cstring>

namespace firebird {

namespace {

// Day 0 of Firebird's dates is 17 November 1858.
constexpr qint64 kFirstDay = 2400001;

int BytesPerCharacter(short charset)
{
    switch (charset) {
    case kUnicodeFss:
        return 3;
    case kUtf8:
        return 4;
    default:
        return 1;
    }
}

// "-12.05" of -1205 at scale -2.
QString DecimalText(qint64 value, int scale)
{
    const bool negative = value < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    QString digits = QString::number(magnitude);
    const int decimals = -scale;
    if (digits.size() <= decimals)
        digits = QString(decimals + 1 - digits.size(), QLatin1Char('0')) + digits;
    digits.insert(digits.size() - decimals, QLatin1Char('.'));
    return negative ? QLatin1Char('-') + digits : digits;
}

// The variable's data as a T; the buffer need not be aligned for it.
template <typename T>
T DataOf(const XSQLVAR &var)
{
    T value;
    std::memcpy(&value, var.sqldata, sizeof value);
    return value;
}

QMetaType NullType(const XSQLVAR &var)
{
    switch (BaseType(var)) {
    case SQL_SHORT:
    case SQL_LONG:
        return var.sqlscale < 0 ? QMetaType::fromType<QString>() : QMetaType::fromType<int>();
    case SQL_INT64:
        return var.sqlscale < 0 ? QMetaType::fromType<QString>() : QMetaType::fromType<qlonglong>();
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QMetaType::fromType<double>();
    case SQL_TIMESTAMP:
        return QMetaType::fromType<QDateTime>();
    case SQL_TYPE_DATE:
        return QMetaType::fromType<QDate>();
    case SQL_TYPE_TIME:
        return QMetaType::fromType<QTime>();
    case SQL_BLOB:
        return var.sqlsubtype == 1 ? QMetaType::fromType<QString>() : QMetaType::fromType<QByteArray>();
    case SQL_BOOLEAN:
        return QMetaType::fromType<bool>();
    case SQL_TEXT:
    case SQL_VARYING:
        return (var.sqlsubtype & 0xff) == kOctets ? QMetaType::fromType<QByteArray>() : QMetaType::fromType<QString>();
    default:
        return QMetaType();
    }
}

QString Text(const char *data, int length, int characters)
{
    QString text = QString::fromUtf8(data, length);
    // A CHAR is padded to its length in bytes; what lies past its length in
    // characters is padding only.
    if (characters >= 0 && text.size() > characters)
        text.truncate(characters);
    return text;
}

QVariant TextValue(const XSQLVAR &var, const QString &column)
{
    const bool varying = BaseType(var) == SQL_VARYING;
    const int room = std::max<int>(var.sqllen, 0);
    int length = room;
    if (varying) {
        unsigned short word = 0;
        std::memcpy(&word, var.sqldata, 2);
        // The buffer holds the column's length and no more.
        if (word > room)
            throw EDatabaseError(QStringLiteral("The server sent %1 bytes for the column %2, which holds at most %3")
                                     .arg(word)
                                     .arg(column)
                                     .arg(room));
        length = word;
    }
    const char *data = var.sqldata + (varying ? 2 : 0);
    const short charset = static_cast<short>(var.sqlsubtype & 0xff);
    if (charset == kOctets)
        return QByteArray(data, length);
    return Text(data, length, varying ? -1 : room / BytesPerCharacter(charset));
}

// Firebird counts tenths of a millisecond; a QTime holds milliseconds.
QTime TimeOf(ISC_TIME time)
{
    return QTime::fromMSecsSinceStartOfDay(int(time / 10));
}

} // namespace

int BaseType(const XSQLVAR &var)
{
    return var.sqltype & ~1;
}

qint64 IntegerOf(const XSQLVAR &var)
{
    switch (BaseType(var)) {
    case SQL_SHORT:
        return DataOf<ISC_SHORT>(var);
    case SQL_LONG:
        return DataOf<ISC_LONG>(var);
    default:
        return DataOf<ISC_INT64>(var);
    }
}

QVariant DecodeValue(const XSQLVAR &var, const QString &column, bool exactTimes)
{
    if ((var.sqltype & 1) && var.sqlind && *var.sqlind < 0)
        return QVariant(NullType(var));
    switch (BaseType(var)) {
    case SQL_TEXT:
    case SQL_VARYING:
        return TextValue(var, column);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 number = IntegerOf(var);
        if (var.sqlscale < 0)
            return DecimalText(number, var.sqlscale);
        if (BaseType(var) == SQL_INT64)
            return QVariant(qlonglong(number));
        return QVariant(int(number));
    }
    case SQL_FLOAT:
        return double(DataOf<float>(var));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return DataOf<double>(var);
    case SQL_TIMESTAMP: {
        const auto stamp = DataOf<ISC_TIMESTAMP>(var);
        if (exactTimes)
            return QVariant::fromValue(TFirebirdTimestamp{stamp.timestamp_date, stamp.timestamp_time});
        return QDateTime(QDate::fromJulianDay(stamp.timestamp_date + kFirstDay), TimeOf(stamp.timestamp_time), Qt::UTC);
    }
    case SQL_TYPE_DATE:
        return QDate::fromJulianDay(DataOf<ISC_DATE>(var) + kFirstDay);
    case SQL_TYPE_TIME: {
        const auto time = DataOf<ISC_TIME>(var);
        if (exactTimes)
            return QVariant::fromValue(TFirebirdTime{time});
        return TimeOf(time);
    }
    case SQL_BOOLEAN:
        return *var.sqldata != 0;
    case SQL_NULL:
        return QVariant();
    default:
        throw EDatabaseError(QStringLiteral("The column %1 is of a type that cannot be read").arg(column));
    }
}

ISC_DATE EncodeDate(const QDate &date)
{
    if (!date.isValid())
        throw EDatabaseError(QStringLiteral("An invalid date cannot be written"));
    if (date < QDate(1, 1, 1) || date > QDate(9999, 12, 31))
        throw EDatabaseError(QStringLiteral("The date %1 lies outside the years 1 to 9999").arg(date.toString(Qt::ISODate)));
    return static_cast<ISC_DATE>(date.toJulianDay() - kFirstDay);
}

ISC_TIME EncodeTime(const QTime &time)
{
    if (!time.isValid())
        throw EDatabaseError(QStringLiteral("An invalid time cannot be written"));
    return static_cast<ISC_TIME>(time.msecsSinceStartOfDay()) * 10;
}

} // namespace firebird
