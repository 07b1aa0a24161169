#include "runtime/clock_seeded_random.h"
#include "runtime/split_mix64.h"
#include "runtime/system_clock.h"
#include "runtime/system_random.h"
#include "runtime/test_clocks.h"
#include "runtime/xoshiro256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

using runtime::ClockSeededRandom;
using runtime::FrozenClock;
using runtime::SplitMix64;
using runtime::SteppingClock;
using runtime::Xoshiro256StarStar;

static_assert(std::uniform_random_bit_generator<SplitMix64>);
static_assert(std::uniform_random_bit_generator<Xoshiro256StarStar>);

// Reference outputs of the published C implementations.
TEST(Engines, MatchTheReferenceImplementations)
{
    SplitMix64 splitMix(1234567);
    for (const std::uint64_t expected :
         {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
          4593380528125082431ULL, 16408922859458223821ULL})
        EXPECT_EQ(splitMix(), expected);

    Xoshiro256StarStar xoshiro(Xoshiro256StarStar::State{1, 2, 3, 4});
    for (const std::uint64_t expected : {11520ULL, 0ULL, 1509978240ULL, 1215971899390074240ULL,
                                         1216172134540287360ULL, 607988272756665600ULL})
        EXPECT_EQ(xoshiro(), expected);

    // A seed is spread over the state by SplitMix64.
    const Xoshiro256StarStar::State seeded{0xbdd732262feb6e95ULL, 0x28efe333b266f103ULL,
                                           0x47526757130f9f52ULL, 0x581ce1ff0e4ae394ULL};
    EXPECT_EQ(Xoshiro256StarStar(42).state(), seeded);
}

template <class Clock>
std::vector<std::uint32_t> drawSteps(Clock clock, int count)
{
    ClockSeededRandom random(Xoshiro256StarStar(42), clock);
    std::vector<std::uint32_t> steps;
    for (int i = 0; i < count; ++i) {
        random.reseed();
        const float r = random.next();
        EXPECT_TRUE(r >= 0.0F && r < 1.0F) << r;
        // Every value is a whole number of steps of 2^-24.
        const float step = std::ldexp(r, 24);
        EXPECT_EQ(step, std::floor(step));
        steps.push_back(static_cast<std::uint32_t>(step));
    }
    return steps;
}

// Pins the draws for a fixed state and clock, computed by an independent implementation of the
// fold and the engine.
TEST(ClockSeededRandom, KnownAnswers)
{
    using Steps = std::vector<std::uint32_t>;
    // A clock reading of zero changes nothing: the values are the engine's own.
    EXPECT_EQ(drawSteps(FrozenClock{0}, 5),
              (Steps{1406987, 6358233, 11409235, 15513773, 16639708}));
    EXPECT_EQ(drawSteps(FrozenClock{1'000'000'000}, 5),
              (Steps{1406987, 6358236, 11409235, 15426392, 14542554}));
    EXPECT_EQ(drawSteps(SteppingClock{}, 5), (Steps{1406987, 6358233, 11409235, 15513773, 46812}));
}

TEST(ClockSeededRandom, StepsAreTheValuesAsWholeNumbers)
{
    ClockSeededRandom asFloats(Xoshiro256StarStar(42), SteppingClock{});
    ClockSeededRandom asSteps(Xoshiro256StarStar(42), SteppingClock{});
    for (int i = 0; i < 1000; ++i) {
        asFloats.reseed();
        asSteps.reseed();
        const std::uint32_t k = asSteps.nextSteps();
        EXPECT_LT(k, 1U << 24U);
        EXPECT_EQ(asFloats.next(), std::ldexp(static_cast<float>(k), -24)) << i;
    }
    EXPECT_EQ(asFloats.engine().state(), asSteps.engine().state());
}

TEST(ClockSeededRandom, ReseedFoldsTheClockInWithoutReplacingTheState)
{
    ClockSeededRandom random(Xoshiro256StarStar(7), FrozenClock{123456789});
    std::vector<Xoshiro256StarStar::State> states;
    for (int i = 0; i < 1000; ++i) {
        random.reseed();
        (void)random.next();
        states.push_back(random.engine().state());
    }
    // The same clock reading before every draw must not bring the state back where it was.
    std::sort(states.begin(), states.end());
    EXPECT_EQ(std::adjacent_find(states.begin(), states.end()), states.end());
}

TEST(SystemClock, ReadsTheSystemTimeAndMoves)
{
    using namespace std::chrono_literals;
    using Duration = runtime::SystemClock::duration;
    const runtime::SystemClock clock;
    const auto reading = Duration(static_cast<Duration::rep>(clock()));
    // Coarse readings lag by up to a tick, and whole seconds by up to a second.
    EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now().time_since_epoch() - reading), 2s);

    // A one-second clock takes up to a second to move: wait for it in small steps, up to a bound.
    const std::uint64_t first = clock();
    std::uint64_t later = first;
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (later == first && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(10ms);
        later = clock();
    }
    EXPECT_NE(later, first);
}

TEST(ClockSeededRandom, ReseedReadsTheClock)
{
    // A reseed from a real clock leaves another state than none at all would.
    ClockSeededRandom<runtime::SystemClock> reseeded(Xoshiro256StarStar(3), {});
    Xoshiro256StarStar plain(3);
    reseeded.reseed();
    (void)reseeded.next();
    (void)plain();
    EXPECT_NE(reseeded.engine().state(), plain.state());
}

TEST(ClockSeededRandom, SystemGeneratorStartsFromEntropy)
{
    // Two threads get their own generators, each seeded from the operating system: equal
    // states would mean the seed is not taken from entropy.
    const auto mine = runtime::systemRandom().engine().state();
    Xoshiro256StarStar::State theirs{};
    std::thread([&theirs] { theirs = runtime::systemRandom().engine().state(); }).join();
    EXPECT_NE(mine, theirs);
}

TEST(ClockSeededRandom, SystemGeneratorIsSeededOnceAThread)
{
    // Within a thread every use draws on from where the last left off: a generator seeded
    // afresh at each use would leave another state than a copy stepped alongside.
    auto alongside = runtime::systemRandom();
    for (int i = 0; i < 3; ++i) {
        (void)runtime::systemRandom().next();
        (void)alongside.next();
    }
    EXPECT_EQ(runtime::systemRandom().engine().state(), alongside.engine().state());
}

} // namespace
