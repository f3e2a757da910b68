#include "platform/tdatetime.h"

#include <cmath>

namespace platform {

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

} // namespace

TDateTime ToTDateTime(const QDateTime &local)
{
    if (!local.isValid())
        return 0;
    const QDateTime wall = local.toLocalTime();
    const double days = static_cast<double>(kEpoch.daysTo(wall.date()));
    const double fraction = wall.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the fraction still counts forward from midnight, which
    // the double encodes as a negative whole part with a positive fraction.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime FromTDateTime(TDateTime value)
{
    const QDateTime wall = WallClockFromTDateTime(value);
    return wall.isValid() ? QDateTime(wall.date(), wall.time()) : QDateTime();
}

QDateTime WallClockFromTDateTime(TDateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3e6)
        return {};
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    qint64 ms = std::llround(fraction * kMsPerDay);
    qint64 days = static_cast<qint64>(whole);
    if (ms >= static_cast<qint64>(kMsPerDay)) {
        ms -= static_cast<qint64>(kMsPerDay);
        days += value >= 0 ? 1 : -1;
    }
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

} // namespace platform
