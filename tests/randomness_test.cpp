#include "runtime/clock_seeded_random.h"
#include "runtime/system_random.h"
#include "runtime/test_clocks.h"
#include "tally/run_tally.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// |z| above 5 happens to a sound generator with probability 5.7e-7 per test.
constexpr double threshold = 5.0;
constexpr int bitCount = 1'000'000;

// Readings of the size a real clock gives, in nanoseconds.
constexpr std::uint64_t someTime = 1'700'000'000'000'000'000ULL;
const runtime::FrozenClock frozenClock{someTime};
const runtime::SteppingClock steppingClock{someTime};

// The classic flaw: every reseed replaces the state with the clock reading, as seeding a fresh
// linear congruential generator from the clock before every draw does.
template <class Clock>
class ReplacingRandom
{
public:
    explicit ReplacingRandom(Clock clock)
        : m_clock(clock)
    {
    }

    void reseed() { m_engine.seed(static_cast<std::uint32_t>(m_clock())); }
    float next() { return static_cast<float>(m_engine() - 1) / 2147483646.0F * 0.99999994F; }

private:
    std::minstd_rand m_engine;
    Clock m_clock;
};

template <class Generator>
std::vector<int> tallyBits(Generator generator)
{
    std::vector<int> bits(bitCount);
    for (auto &bit : bits)
        bit = tally::drawBit(generator);
    return bits;
}

// Frequency (monobit) test: ones and zeros equally likely.
double monobitZ(const std::vector<int> &bits)
{
    double sum = 0;
    for (const int bit : bits)
        sum += 2 * bit - 1;
    return sum / std::sqrt(static_cast<double>(bits.size()));
}

// Runs test: the number of runs of equal bits is what independent bits give.
double runsZ(const std::vector<int> &bits)
{
    const auto n = static_cast<double>(bits.size());
    double ones = 0;
    double runs = 1;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        ones += bits[i];
        if (i > 0 && bits[i] != bits[i - 1])
            ++runs;
    }
    const double p = ones / n;
    const double spread = 2.0 * std::sqrt(2.0 * n) * p * (1.0 - p);
    if (spread == 0.0)
        return std::numeric_limits<double>::infinity();
    return (runs - 2.0 * n * p * (1.0 - p)) / spread;
}

template <class Clock>
runtime::ClockSeededRandom<Clock> ours(Clock clock)
{
    return runtime::ClockSeededRandom<Clock>(runtime::Xoshiro256StarStar(runtime::entropySeed()),
                                             clock);
}

TEST(Randomness, BitsPassWithAFrozenClock)
{
    const auto bits = tallyBits(ours(frozenClock));
    EXPECT_LT(std::abs(monobitZ(bits)), threshold);
    EXPECT_LT(std::abs(runsZ(bits)), threshold);
}

TEST(Randomness, BitsPassWithASteppingClock)
{
    const auto bits = tallyBits(ours(steppingClock));
    EXPECT_LT(std::abs(monobitZ(bits)), threshold);
    EXPECT_LT(std::abs(runsZ(bits)), threshold);
}

// The same tests must catch a reseed that replaces the state, or they prove nothing.
TEST(Randomness, TestsCatchAReseedThatReplacesTheState)
{
    const auto frozen = tallyBits(ReplacingRandom(frozenClock));
    EXPECT_GT(std::abs(monobitZ(frozen)), threshold);
    const auto stepping = tallyBits(ReplacingRandom(steppingClock));
    EXPECT_GT(std::max(std::abs(monobitZ(stepping)), std::abs(runsZ(stepping))), threshold);
}

} // namespace
