#pragma once

#include <cstdint>

// A part of a whole as the progress fields take it: percent, cut toward zero.
inline uint8_t ProgressShare(int part, int whole)
{
    return uint8_t(int64_t(part) * 100 / whole);
}
