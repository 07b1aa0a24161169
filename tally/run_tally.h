#pragma once
// The tally run: draws as many random bits as the iterations field asks for, reseeding the
// generator before every draw, and writes the counts of ones and zeros into the two captions.
// Works on the window only through TallyView; errors (runtime::Error) go to the caller, and no
// caption is written unless the run completes.

#include "tally/tally_view.h"

#include "runtime/number_text.h"

#include <concepts>
#include <cstdint>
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

// One iteration's draw: reseed from the clock, take r, and turn it into a bit. A value of
// exactly 0.5 gives 1, anything below it 0.
template <ReseedingRandom Generator>
std::int32_t drawBit(Generator &generator)
{
    constexpr std::int32_t outcomes = 2;
    generator.reseed();
    const float r = generator.next();
    // floor(outcomes * r) in single precision; the product is never negative, so the
    // conversion's truncation is the floor.
    const std::int32_t draw = static_cast<std::int32_t>(static_cast<float>(outcomes) * r) + 1;
    return draw - 1;
}

template <ReseedingRandom Generator>
void runTally(TallyView &view, Generator &generator)
{
    std::int32_t onesCount = 0;
    std::int32_t iterationsDone = 0;
    // The run holds the program's only thread, so the field cannot change while it runs: one
    // conversion gives the same target as one at every loop test, and keeps the loop down to
    // one clock read per draw.
    const std::int32_t target = iterationTarget(runtime::textToNumber(view.iterationsText()));
    // Drawing from a local copy lets the compiler keep the state in registers across the
    // opaque clock call, which brings the loop's cost down to about that of the clock read.
    Generator local = generator;
    while (iterationsDone != target) {
        // Branch-free, since a random bit is exactly what a branch predictor cannot guess.
        onesCount += drawBit(local);
        // Cannot pass 2147483647: the loop stops at the target, which iterationTarget bounds.
        ++iterationsDone;
    }
    generator = local;
    // Every draw that did not give 1 gave 0. A second counter would need a seventh register to
    // survive the clock call, where x86-64 has six and the state takes four, so it lived in memory.
    const std::int32_t zerosCount = iterationsDone - onesCount;
    // Both captions are made before either is written, so that none changes if one fails.
    const std::string onesCaption = "ones " + runtime::numberToText(onesCount);
    const std::string zerosCaption = "zeros " + runtime::numberToText(zerosCount);
    view.setOnesCaption(onesCaption);
    view.setZerosCaption(zerosCaption);
}

// A run with the run-time's clock-seeded generator.
void runTally(TallyView &view);

} // namespace tally
