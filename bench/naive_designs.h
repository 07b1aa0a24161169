#pragma once
// The two naive ways of reseeding from the clock before every draw that the tally is compared
// with: a standard generator seeded anew from the clock for each bit.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>

namespace naive {

// srand(time(nullptr)) and rand(): the same bit for every draw within one second.
inline int srandBit()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return std::rand() >= RAND_MAX / 2 ? 1 : 0; // NOLINT(cert-msc30-c,cert-msc50-cpp)
}

// A std::mt19937 built from the system clock, and a float from it.
inline int mt19937Bit()
{
    std::mt19937 engine(
        static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    std::uniform_real_distribution<float> uniform(0.0F, 1.0F);
    return uniform(engine) >= 0.5F ? 1 : 0;
}

} // namespace naive
