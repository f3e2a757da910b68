/*
 * Converts doubles to signed 16-bit values as the DWX format fixes them.
 */
#include "dwx/dwx_layout.h"

#include <cmath>
#include <limits>

namespace dwx {

qint16 TruncateToInt16(double value)
{
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    // E.g. -40000.7 gives -32768, and 12.9 gives 12.
    if (truncated <= std::numeric_limits<qint16>::min())
        return std::numeric_limits<qint16>::min();
    if (truncated >= std::numeric_limits<qint16>::max())
        return std::numeric_limits<qint16>::max();
    return static_cast<qint16>(truncated);
}

} // namespace dwx
