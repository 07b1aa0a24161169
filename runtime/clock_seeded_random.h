#pragma once
// The run-time's pseudo-random generator, reseeded from a clock before every draw. A reseed folds
// the clock reading into the engine's state and never replaces it: reseed and step together are
// a bijection of the state, so the clock can add to the state's randomness but never take any
// away, and a clock that stands still between its ticks (or never moves) cannot make the
// generator start over, as seeding a fresh generator from it would.

#include "system_clock.h"
#include "xoshiro256.h"

#include <cstdint>
#include <utility>

namespace runtime {

template <class Clock = SystemClock>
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

    // The values are whole numbers of steps of 2^-stepBits.
    static constexpr int stepBits = 24;

    // The next value as the whole number k of its steps, r = k * 2^-24 with 0 <= k < 2^24: the
    // top 24 bits of the engine's next value, every one of them random. A caller that only
    // scales r by a power of two can shift k instead, to the same result, with no conversion.
    std::uint32_t nextSteps() noexcept
    {
        return static_cast<std::uint32_t>(m_engine() >> (64U - stepBits));
    }

    // Uniform over 0 <= r < 1 in steps of 2^-24, each value exactly representable as a float.
    float next() noexcept { return static_cast<float>(nextSteps()) * 0x1.0p-24F; }
    static_assert(0x1.0p-24F * (1U << stepBits) == 1.0F, "next() scales by 2^-stepBits");

    [[nodiscard]] const Xoshiro256StarStar &engine() const noexcept { return m_engine; }

private:
    Xoshiro256StarStar m_engine;
    Clock m_clock;
};

} // namespace runtime
