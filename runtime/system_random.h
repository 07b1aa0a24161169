#pragma once
// The generator a tally run draws from: one a thread, seeded from the operating system's entropy
// when the thread first draws, and from then on reseeded from the clock alone.

#include "clock_seeded_random.h"

#include <cstdint>

namespace runtime {

// 64 bits of the operating system's entropy (std::random_device), to seed an engine with.
std::uint64_t entropySeed();

// The generator of this thread, seeded with entropySeed() on first use, reseeding from
// SystemClock.
ClockSeededRandom<> &systemRandom();

} // namespace runtime
