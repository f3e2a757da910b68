// The backups' time stamp, the year-month-day scan, the date forms of the databases' ini files
// (NormalizeDate, and ReadIniDate, the one reader of a local ini's date: year or day first,
// dots or dashes, a time of day with or without seconds) and the folding of Polish letters.
// RemovePolishLetters folds only the two-character forms a letter takes when its UTF-8 bytes are
// read in code page 1250, and leaves a letter held as one character alone: that is what the server
// has always been sent; do not widen it to the letters themselves.
#include "environment/text_routines.h"

#include "platform/ansi_codepage.h"
#include "platform/clock.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// A small stand-in for the C library's "%d" and "%2d" conversions: skips
// white space, takes a sign and at most `width` characters in all, and
// saturates instead of overflowing.
class Scanner {
public:
    explicit Scanner(const QString &text) : text_(text) {}

    bool Integer(int width, int32_t &out)
    {
        while (pos_ < text_.size() && text_[pos_].isSpace())
            ++pos_;
        qsizetype p = pos_;
        const qsizetype limit = width > 0 ? pos_ + width : text_.size();
        bool negative = false;
        if (p < text_.size() && p < limit && (text_[p] == QLatin1Char('-') || text_[p] == QLatin1Char('+'))) {
            negative = text_[p] == QLatin1Char('-');
            ++p;
        }
        const qsizetype digitsStart = p;
        int64_t value = 0;
        while (p < text_.size() && p < limit && text_[p] >= QLatin1Char('0') && text_[p] <= QLatin1Char('9')) {
            value = std::min<int64_t>(value * 10 + (text_[p].unicode() - '0'), int64_t(INT_MAX) + 1);
            ++p;
        }
        if (p == digitsStart)
            return false;
        pos_ = p;
        value = negative ? -value : value;
        out = static_cast<int32_t>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
        return true;
    }

    bool Literal(QChar c)
    {
        if (pos_ >= text_.size() || text_[pos_] != c)
            return false;
        ++pos_;
        return true;
    }

private:
    const QString &text_;
    qsizetype pos_ = 0;
};

// A Polish letter written in UTF-8 and read in the 8-bit code page shows as
// two characters; each such pair folds to the plain letter.
QList<std::pair<QString, QString>> Foldings()
{
    const QString letters = QStringLiteral(u"ĄĆĘŁŃÓŚŹŻąćęłńóśźż");
    const QString plain = QStringLiteral("ACELNOSZZacelnoszz");
    QList<std::pair<QString, QString>> foldings;
    for (qsizetype i = 0; i < letters.size(); ++i)
        foldings.append({platform::FromAnsi(QString(letters[i]).toUtf8()), QString(plain[i])});
    return foldings;
}

} // namespace

QString FormatTimeStamp()
{
    const QDateTime now = platform::Now();
    const QDate d = now.date();
    const QTime t = now.time();
    return QStringLiteral("_%1-%2-%3_%4-%5-%6_%7")
        .arg(d.year()).arg(d.month()).arg(d.day())
        .arg(t.hour()).arg(t.minute()).arg(t.second()).arg(t.msec());
}

TDateYMD ParseDateYMD(const QString &text)
{
    TDateYMD date;
    Scanner scan(text);
    if (!scan.Integer(0, date.Year) || !scan.Literal(QLatin1Char('-')))
        return date;
    if (!scan.Integer(2, date.Month) || !scan.Literal(QLatin1Char('-')))
        return date;
    scan.Integer(2, date.Day);
    return date;
}

QString RemovePolishLetters(const QString &text)
{
    static const QList<std::pair<QString, QString>> foldings = Foldings();
    QString result = text;
    for (const auto &[misread, letter] : foldings)
        result.replace(misread, letter);
    return result;
}

QString NormalizeDate(const QString &text)
{
    if (text.isEmpty() || text == QStringLiteral("0"))
        return text;
    QString date = text;
    date.replace(QLatin1Char('.'), QLatin1Char('-'));
    if (date.indexOf(QLatin1Char('-')) >= 4)
        return date;
    const qsizetype length = date.size();
    if (length == 10)
        return date.mid(6, 4) + date.mid(2, 4) + date.left(2);
    if (length <= 7)
        return QStringLiteral("2000-01-01");
    const QString dayAndMonth = date.left(length - 5);
    const qsizetype dash = dayAndMonth.indexOf(QLatin1Char('-'));
    const QString day = dash < 0 ? QString() : dayAndMonth.left(dash);
    const QString month = dash < 0 ? dayAndMonth : dayAndMonth.mid(dash + 1);
    const auto twoDigits = [](const QString &part) {
        return part.isEmpty() ? QStringLiteral("01") : part.size() == 1 ? QLatin1Char('0') + part : part;
    };
    return date.right(4) + QLatin1Char('-') + twoDigits(month) + QLatin1Char('-') + twoDigits(day);
}

QDateTime ReadIniDate(const QString &text)
{
    // The time of day is split off first: the day-first forms are told by
    // their length.
    static const QRegularExpression parts(QStringLiteral(R"(^(\S+)(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?$)"));
    static const QRegularExpression yearFirst(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})$)"));
    const QRegularExpressionMatch whole = parts.match(text.trimmed());
    if (!whole.hasMatch())
        return {};
    const QRegularExpressionMatch day = yearFirst.match(NormalizeDate(whole.captured(1)));
    if (!day.hasMatch())
        return {};
    const QDate date(day.captured(1).toInt(), day.captured(2).toInt(), day.captured(3).toInt());
    const QTime time = whole.capturedLength(2) == 0
                           ? QTime(0, 0)
                           : QTime(whole.captured(2).toInt(), whole.captured(3).toInt(), whole.captured(4).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

TDateYMD ReadIniDateYMD(const QString &text)
{
    const QDateTime date = ReadIniDate(text);
    if (!date.isValid())
        return ParseDateYMD(NormalizeDate(text));
    return {date.date().year(), date.date().month(), date.date().day()};
}
