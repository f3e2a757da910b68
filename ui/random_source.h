#pragma once

#include <functional>
#include <random>

// The banner choice draws numbers 0 .. 32767, as the C run-time's rand()
// does; tests hand in their own sequence.
using RandomSource = std::function<int()>;

// Seeded once from the current time in seconds.
RandomSource TimeSeededRandom();
