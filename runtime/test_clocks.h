#pragma once
// Clocks for checking the generator without the real one: one that never moves and one that
// moves by the smallest step at every read, the two ways a clock can fail a reseed.

#include <cstdint>

namespace runtime {

struct FrozenClock
{
    std::uint64_t reading = 0;
    std::uint64_t operator()() const noexcept { return reading; }
};

struct SteppingClock
{
    std::uint64_t reading = 0;
    std::uint64_t operator()() noexcept { return ++reading; }
};

} // namespace runtime
