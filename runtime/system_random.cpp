/*
 * Gives each thread its own generator, seeded from two joined 32-bit entropy values, so concurrent
 * runs need no lock.
 */
#include "system_random.h"

#include <random>

namespace runtime {

std::uint64_t entropySeed()
{
    std::random_device device;
    static_assert(sizeof(std::random_device::result_type) == 4);
    return (std::uint64_t{device()} << 32U) | device();
}

ClockSeededRandom<> &systemRandom()
{
    thread_local ClockSeededRandom<> random{Xoshiro256StarStar(entropySeed()), SystemClock{}};
    return random;
}

} // namespace runtime
