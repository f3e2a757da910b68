#include "environment/number_texts.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// Delphi's fixed format with six significant digits: the value is first
// rounded to six digits, then written with two decimals; a whole part of
// more than six digits switches to the exponent form.
QString FixedTwoDecimals(double value)
{
    const QLocale locale;
    if (std::fabs(value) >= 1e6)
        return locale.toString(value, 'E', 5);
    const double rounded = QString::number(value, 'g', 6).toDouble();
    return locale.toString(rounded, 'f', 2).remove(locale.groupSeparator());
}

} // namespace

QString FormatFileSize(int64_t size)
{
    struct Unit {
        int64_t threshold;
        double divisor;
        const char *suffix;
    };
    static const Unit units[] = {
        {1073741824, 1073741824.0, " GB"},
        {1048576, 1048576.0, " MB"},
        {1024, 1024.0, " KB"},
    };
    for (const Unit &unit : units) {
        if (size > unit.threshold)
            return FixedTwoDecimals(double(size) / unit.divisor) + QLatin1String(unit.suffix);
    }
    return QString::number(size) + QStringLiteral(" B");
}

float TextToFloatDef(const QString &text, float defaultValue)
{
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    QString normalized = text;
    normalized.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!number.match(normalized).hasMatch())
        return defaultValue;
    bool ok = false;
    const double value = normalized.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > 3.4e38)
        return defaultValue;
    return static_cast<float>(value);
}
