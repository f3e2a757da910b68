/*
 * Converts between QDateTime and the packed 32-bit DOS date and time, and gives a file's
 * last-write time in that form. Packing reads the local wall clock, so an instant given in any
 * time zone packs alike.
 */
#include "platform/dos_datetime.h"

#include <QFileInfo>

namespace platform {

uint32_t DateTimeToFileDate(const QDateTime &local)
{
    if (!local.isValid())
        return 0;
    const QDateTime wall = local.toLocalTime();
    const QDate d = wall.date();
    const QTime t = wall.time();
    // Seven bits hold the year offset from 1980, 0..127.
    if (d.year() < 1980 || d.year() > 2107)
        return 0;
    const uint32_t date = (uint32_t(d.year() - 1980) << 9) | (uint32_t(d.month()) << 5) | uint32_t(d.day());
    const uint32_t time = (uint32_t(t.hour()) << 11) | (uint32_t(t.minute()) << 5) | uint32_t(t.second() / 2);
    return (date << 16) | time;
}

QDateTime FileDateToDateTime(uint32_t packed)
{
    const uint32_t date = packed >> 16;
    const uint32_t time = packed & 0xFFFFu;
    const QDate d(int(date >> 9) + 1980, int((date >> 5) & 0x0F), int(date & 0x1F));
    const QTime t(int(time >> 11), int((time >> 5) & 0x3F), int(time & 0x1F) * 2);
    // A seconds field of 30 or 31 gives 60 or 62 seconds, and a month or day of 0 is no date, so
    // each gives an invalid result.
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

uint32_t FileAge(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return 0;
    return DateTimeToFileDate(info.lastModified());
}

} // namespace platform
