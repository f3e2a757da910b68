/*
 * Turns the values the tile update's rules compare into comparable forms: text equal up to the
 * case of A to Z, the calendar day of a date, and the short text an index holds, which
 * IsNoDateForm and DayOfForm read back.
 */
#include "tiledb/row_rules.h"

#include <QDateTime>

#include <charconv>

bool SameTextAZ(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - u'a' + u'A');
        if (x != y)
            return false;
    }
    return true;
}

QDate DayOf(const QVariant &value)
{
    const QDateTime moment = value.toDateTime();
    return value.isNull() || !moment.isValid() ? QDate(1899, 12, 30) : moment.date();
}

bool IsNoDate(const QVariant &value)
{
    return !value.isNull() && !value.toDateTime().isValid();
}

QString ComparedForm(TRule rule, const QVariant &value)
{
    if (rule != TRule::NewerDay)
        return value.toString();
    if (IsNoDate(value))
        return QStringLiteral("!");
    // A null gives an empty text, which DayOfForm reads back as day 0; a date gives its Julian day
    // number in digits, which never equals "!".
    return value.isNull() ? QString() : QString::number(DayOf(value).toJulianDay());
}

bool IsNoDateForm(std::string_view form)
{
    return form == "!";
}

QDate DayOfForm(std::string_view form)
{
    qint64 day = 0;
    // The form is the digits ComparedForm wrote, so they read whole.
    std::from_chars(form.data(), form.data() + form.size(), day);
    return form.empty() ? QDate(1899, 12, 30) : QDate::fromJulianDay(day);
}

