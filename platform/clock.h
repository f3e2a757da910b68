#pragma once

#include <QDateTime>

#include <cstdint>
#include <functional>

// Time as the program sees it. Tests replace both sources so that rules such
// as "seven days after the last update" or "reuse the answer for 1000 ms" can
// be driven without waiting.
namespace platform {

QDateTime Now();           // local date and time
uint32_t GetTickCount();   // milliseconds since an arbitrary start, wraps like the Win32 call

void SetNowSourceForTests(std::function<QDateTime()> source);     // empty: the real clock
void SetTickSourceForTests(std::function<uint32_t()> source);     // empty: the real clock

} // namespace platform
