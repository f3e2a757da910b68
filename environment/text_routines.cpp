#include "environment/text_routines.h"

#include "platform/clock.h"

#include <algorithm>
#include <climits>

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

struct Folding {
    char16_t first;
    char16_t second;
    char16_t by;
};

// Each letter's UTF-8 bytes as code page 1250 shows them, in this order.
constexpr Folding kFoldings[] = {
    {0x00C4, 0x201E, u'A'}, {0x00C4, 0x2020, u'C'}, {0x00C4, 0x0098, u'E'},
    {0x0139, 0x0081, u'L'}, {0x0139, 0x0083, u'N'}, {0x0102, 0x201C, u'O'},
    {0x0139, 0x0161, u'S'}, {0x0139, 0x0105, u'Z'}, {0x0139, 0x00BB, u'Z'},
    {0x00C4, 0x2026, u'a'}, {0x00C4, 0x2021, u'c'}, {0x00C4, 0x2122, u'e'},
    {0x0139, 0x201A, u'l'}, {0x0139, 0x201E, u'n'}, {0x0102, 0x0142, u'o'},
    {0x0139, 0x203A, u's'}, {0x0139, 0x015F, u'z'}, {0x0139, 0x013D, u'z'},
};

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
    QString result = text;
    for (const Folding &f : kFoldings) {
        const QChar pair[2] = {QChar(f.first), QChar(f.second)};
        result.replace(QString(pair, 2), QString(QChar(f.by)));
    }
    return result;
}
