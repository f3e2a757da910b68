/*
 * Makes a number source whose copies all share one time-seeded minstd_rand engine.
 */
#include "ui/random_source.h"

#include <ctime>
#include <memory>

RandomSource TimeSeededRandom()
{
    auto engine = std::make_shared<std::minstd_rand>(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
    return [engine] { return std::uniform_int_distribution<int>(0, 32767)(*engine); };
}
