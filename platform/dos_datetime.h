#pragma once

#include <QDateTime>

#include <cstdint>

// Packed DOS date and time as the file-search record and the remote records
// carry them: date in the high 16 bits ((year-1980)<<9 | month<<5 | day),
// time in the low 16 bits (hour<<11 | minute<<5 | second/2), local time.
namespace platform {

// Local time to the packed form; seconds are cut to the 2-second grain.
// Dates outside 1980..2107 give 0, as the Win32 conversion fails there.
uint32_t DateTimeToFileDate(const QDateTime &local);

// The packed form back to local time; an impossible date gives an invalid QDateTime.
QDateTime FileDateToDateTime(uint32_t packed);

// Last-write time of a file on disk in the packed form; 0 when it has none.
uint32_t FileAge(const QString &path);

} // namespace platform
