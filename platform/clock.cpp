/*
 * Gives the local time and a millisecond tick count, each from a test source when one is set and
 * otherwise from the system clock; one mutex guards both sources.
 */
#include "platform/clock.h"

#include <mutex>
#include <time.h>

namespace platform {

namespace {

std::mutex gMutex;
std::function<QDateTime()> gNow;
std::function<uint32_t()> gTicks;

} // namespace

QDateTime Now()
{
    {
        std::lock_guard lock(gMutex);
        if (gNow)
            return gNow();
    }
    return QDateTime::currentDateTime();
}

uint32_t GetTickCount()
{
    {
        std::lock_guard lock(gMutex);
        if (gTicks)
            return gTicks();
    }
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds of the monotonic clock, cut to 32 bits, so the count wraps after 2^32 ms, about
    // 49.7 days.
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void SetNowSourceForTests(std::function<QDateTime()> source)
{
    std::lock_guard lock(gMutex);
    gNow = std::move(source);
}

void SetTickSourceForTests(std::function<uint32_t()> source)
{
    std::lock_guard lock(gMutex);
    gTicks = std::move(source);
}

} // namespace platform
