#pragma once

#include <QDateTime>

// The original stores dates as a double: days since 1899-12-30 in the whole
// part, the time of day as the fraction. Registry values such as LastUpdate
// hold these eight bytes as they are, so we keep the representation.
using TDateTime = double;

namespace platform {

// Local time <-> day count. An invalid QDateTime gives 0 (1899-12-30).
TDateTime ToTDateTime(const QDateTime &local);
QDateTime FromTDateTime(TDateTime value);
// The stored wall-clock time in a QDateTime of UTC, where no daylight-saving
// gap moves it: for values read from files and written back unchanged.
QDateTime WallClockFromTDateTime(TDateTime value);

} // namespace platform
