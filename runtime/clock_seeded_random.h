#pragma once
// The run-time's pseudo-random generator: reseeded from a clock before every draw, yet as random
// as its engine. A reseed folds the clock reading into the engine's state and never replaces
// it, so draws made within one tick of the clock, or with a clock that never moves, cannot
// repeat each other; the clock only adds to the state, it cannot take anything away.

#include "coarse_clock.h"
#include "xoshiro256.h"

#include <cstdint>
#include <random>
#include <utility>

namespace runtime {

template <class Clock = CoarseClock>
class ClockSeededRandom
{
public:
    // Engine and clock are given so that tests can pin the state and freeze or step the clock.
    ClockSeededRandom(Xoshiro256StarStar engine, Clock clock)
        : m_engine(engine)
        , m_clock(std::move(clock))
    {
    }

    void reseed() noexcept(noexcept(std::declval<Clock &>()())) { m_engine.absorb(m_clock()); }

    // Uniform over 0 <= r < 1 in steps of 2^-24: the top 24 bits of the engine's next value,
    // every one of them random, and exactly representable as a float.
    float next() noexcept { return static_cast<float>(m_engine() >> 40U) * 0x1.0p-24F; }

    [[nodiscard]] const Xoshiro256StarStar &engine() const noexcept { return m_engine; }

private:
    Xoshiro256StarStar m_engine;
    Clock m_clock;
};

// 64 bits of the operating system's entropy, to seed an engine with.
std::uint64_t entropySeed();

// The generator of this thread, its state taken once from the operating system's entropy.
ClockSeededRandom<> &systemRandom();

} // namespace runtime
