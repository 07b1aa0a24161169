#pragma once
// The tally run: draws as many random bits as the iterations field asks for, reseeding the
// generator before every draw, and writes the counts of ones and zeros into the two captions.
// Works on the window only through TallyView; errors (runtime::Error) go to the caller, and no
// caption is written unless the run completes. A run on a thread of its own can be stopped
// through a std::stop_token, which it honours between batches of draws.

#include "tally/tally_view.h"

#include "runtime/number_text.h"

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstdint>
#include <stop_token>
#include <string>

namespace tally {

// A generator the run can use: reseed() from its clock, next() uniform over 0 <= r < 1.
// clang-format 14 and 19 lay out a requires-expression differently, so it is kept as written.
// clang-format off
template <class G>
concept ReseedingRandom = std::copyable<G> && requires(G &generator) {
    generator.reseed();
    requires std::same_as<decltype(generator.next()), float>;
};
// clang-format on

// The number of iterations a target asks for. A target that the 32-bit iteration counter can
// never equal (negative, fractional, above 2147483647) is an overflow error, raised at once
// rather than after the 2^31 draws it would take the counter to overflow.
[[nodiscard]] std::int32_t iterationTarget(double target);

// A generator that also gives its value as a whole number k of steps, r = k * 2^-stepBits.
// clang-format off
template <class G>
concept SteppedRandom = ReseedingRandom<G> && requires(G &generator) {
    requires std::same_as<decltype(generator.nextSteps()), std::uint32_t>;
    requires std::same_as<decltype(G::stepBits), const int>;
};
// clang-format on

// One iteration's draw: reseed from the clock, take r, and turn it into a bit. A value of
// exactly 0.5 gives 1, anything below it 0. Always inlined: as a call it would take the
// generator's state out of the registers the run keeps it in.
template <ReseedingRandom Generator>
[[gnu::always_inline]] inline std::int32_t drawBit(Generator &generator)
{
    constexpr std::int32_t outcomes = 2;
    generator.reseed();
    std::int32_t draw = 0;
    if constexpr (SteppedRandom<Generator>) {
        // With r = k * 2^-stepBits, outcomes * r is k scaled by a power of two, which single
        // precision holds exactly: floor(outcomes * r) is (outcomes * k) >> stepBits to the bit,
        // as a test checks for every k. The shift spares the loop the conversions to float and
        // back, which beside the clock's call are a measurable part of a draw.
        static_assert(std::has_single_bit(static_cast<unsigned>(outcomes))
                          && outcomes <= (1 << (32 - Generator::stepBits)),
                      "the shift is exact for a power of two that keeps outcomes * k in 32 bits");
        const std::uint32_t k = generator.nextSteps();
        draw = static_cast<std::int32_t>((static_cast<std::uint32_t>(outcomes) * k)
                                         >> static_cast<unsigned>(Generator::stepBits))
               + 1;
    } else {
        const float r = generator.next();
        // floor(outcomes * r) in single precision; the product is never negative, so the
        // conversion's truncation is the floor.
        draw = static_cast<std::int32_t>(static_cast<float>(outcomes) * r) + 1;
    }
    return draw - 1;
}

// Draws between two looks at the stop request: enough that the look is lost among the clock
// reads, few enough that a stop is honoured at once as the user sees it (docs/benchmark.md has
// the time between looks).
inline constexpr std::int32_t drawsBetweenStopChecks = 1 << 16;

// Draws a pass of the batch loop. Beside the clock's call every instruction of a draw costs, so
// the loop's own counter and branch are paid once every eight draws.
inline constexpr std::int32_t drawsPerPass = 8;

// Draws that many bits (at most drawsBetweenStopChecks), each after its own reseed, and returns
// how many came out one. A function of its own, never inlined, so that the run's other values
// (view, target, stop token) do not compete for the registers that survive the clock's call,
// which the state, the count and the clock's function fill (docs/benchmark.md has the loop's
// shape and what the other shapes cost).
template <ReseedingRandom Generator>
[[gnu::noinline]] std::int32_t drawBatch(Generator &generator, std::int32_t draws)
{
    // Drawing from a local copy lets the compiler keep the state in registers across the
    // opaque clock call, where a draw would otherwise load and store it around every call.
    Generator local = generator;
    std::int32_t ones = 0;
    for (std::int32_t passes = draws / drawsPerPass; passes != 0; --passes) {
        // Branch-free, since a random bit is exactly what a branch predictor cannot guess.
#pragma GCC unroll drawsPerPass
        for (std::int32_t draw = 0; draw != drawsPerPass; ++draw)
            ones += drawBit(local);
    }
    for (std::int32_t rest = draws % drawsPerPass; rest != 0; --rest)
        ones += drawBit(local);
    generator = local;
    return ones;
}

// A stop request ends the run early and writes no caption; the generator keeps the draws made
// until then. Errors are raised as without one. An empty token, the default, is never stopped.
template <ReseedingRandom Generator>
// NOLINTNEXTLINE(performance-unnecessary-value-param): a shared handle, as std::jthread passes it
void runTally(TallyView &view, Generator &generator, std::stop_token stop = {})
{
    std::int32_t onesCount = 0;
    std::int32_t iterationsDone = 0;
    // The view's text is the field's as it stood when the run started, and cannot change while
    // it runs: one conversion gives the target every loop test would, and keeps the loop down to
    // one clock read a draw.
    const std::int32_t target = iterationTarget(runtime::textToNumber(view.iterationsText()));
    while (iterationsDone != target) {
        if (stop.stop_requested())
            return;
        // Cannot pass 2147483647: the batches stop at the target, which iterationTarget bounds.
        const std::int32_t batch = std::min(target - iterationsDone, drawsBetweenStopChecks);
        onesCount += drawBatch(generator, batch);
        iterationsDone += batch;
    }
    // Every draw that did not give 1 gave 0: a second counter in drawBatch would need one more
    // register across the clock's call, where none is left.
    const std::int32_t zerosCount = iterationsDone - onesCount;
    // Both captions are made before either is written, so that none changes if one fails.
    const std::string onesCaption = "ones " + runtime::numberToText(onesCount);
    const std::string zerosCaption = "zeros " + runtime::numberToText(zerosCount);
    view.setOnesCaption(onesCaption);
    view.setZerosCaption(zerosCaption);
}

// A run with the run-time's clock-seeded generator of the calling thread (runtime::systemRandom).
// The window runs each tally on a thread of its own, so each run starts from a generator of its
// own, seeded afresh from the operating system's entropy.
void runTally(TallyView &view, std::stop_token stop = {});

} // namespace tally
