/*
 * Builds deterministic pseudo-random test bytes with a xorshift generator seeded from `seed`,
 * taking the state's top byte at each step.
 */
#include "tests/server/test/server_test_fixture.h"

#include <cstdint>

namespace testserver {

std::string PatternBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
    for (char &byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state >> 56);
    }
    return bytes;
}

} // namespace testserver
