#include "scripted_view.h"

#include "runtime/clock_seeded_random.h"
#include "runtime/error.h"
#include "runtime/system_random.h"
#include "runtime/test_clocks.h"
#include "runtime/xoshiro256.h"
#include "tally/run_tally.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace {

// Hands out the given values in turn, and logs every call so that tests see the order of
// reseeds and draws.
class ScriptedRandom
{
public:
    explicit ScriptedRandom(std::vector<float> values)
        : m_values(std::move(values))
    {
    }

    void reseed() { calls += 'R'; }
    float next()
    {
        calls += 'N';
        return m_values.at(m_drawn++ % m_values.size());
    }

    std::string calls;

private:
    std::vector<float> m_values;
    std::size_t m_drawn = 0;
};

struct TallyCase
{
    std::string text;
    std::vector<float> values;
    std::string ones;
    std::string zeros;
};

TEST(RunTally, CountsOnesAndZeros)
{
    const float belowHalf = 0.49999997F; // the largest float below 0.5
    const TallyCase runs[] = {
        {"0", {0.0F}, "ones 0", "zeros 0"},
        {"1", {0.75F}, "ones 1", "zeros 0"},
        {"1", {0.25F}, "ones 0", "zeros 1"},
        {"10",
         {0.9F, 0.1F, 0.2F, 0.6F, 0.3F, 0.0F, 0.4F, 0.99F, 0.05F, 0.15F},
         "ones 3",
         "zeros 7"},
        // 0.5 is a one, everything below it a zero.
        {"4", {0.5F, belowHalf, 0.0F, 0.99999994F}, "ones 2", "zeros 2"},
        {" +3 ", {0.5F}, "ones 3", "zeros 0"},
        {"3e1", {0.5F, 0.0F}, "ones 15", "zeros 15"},
    };
    for (const auto &run : runs) {
        ScriptedView view(run.text);
        ScriptedRandom random(run.values);
        tally::runTally(view, random);
        EXPECT_EQ(view.ones, run.ones) << run.text;
        EXPECT_EQ(view.zeros, run.zeros) << run.text;
    }
}

TEST(RunTally, ReseedsBeforeEveryDrawAndReadsTheFieldOnce)
{
    ScriptedView view("3");
    ScriptedRandom random({0.5F});
    tally::runTally(view, random);
    EXPECT_EQ(random.calls, "RNRNRN");
    EXPECT_EQ(view.reads, 1);
}

TEST(RunTally, EachRunStartsFromZero)
{
    ScriptedView view("5");
    ScriptedRandom random({0.7F});
    tally::runTally(view, random);
    tally::runTally(view, random);
    EXPECT_EQ(view.ones, "ones 5");
    EXPECT_EQ(view.zeros, "zeros 0");
}

// The run's own generator, each value looked at as it is drawn: the bits counted here, apart
// from the run, are what its captions must show.
struct WatchedSystemRandom
{
    static constexpr int stepBits = runtime::ClockSeededRandom<>::stepBits;
    runtime::ClockSeededRandom<> *random = &runtime::systemRandom();
    std::int32_t ones = 0;
    std::int32_t zeros = 0;

    void reseed() const { random->reseed(); }
    void count(float r) { ++(r < 0.5F ? zeros : ones); }
    std::uint32_t nextSteps()
    {
        const std::uint32_t k = random->nextSteps();
        count(static_cast<float>(k) * 0x1.0p-24F);
        return k;
    }
    float next()
    {
        const float r = random->next();
        count(r);
        return r;
    }
};

// The zeros are counted where they are drawn, so that a generator stuck on one side, or a run
// whose captions are not its draws, fails even though its counts add up: 100000 fair bits fall
// within 1000 of half (six standard deviations) all but once in billions of runs.
TEST(RunTally, CountsSumToTheIterationsWithTheRealGenerator)
{
    ScriptedView view("100000");
    WatchedSystemRandom random;
    tally::runTally(view, random);
    EXPECT_EQ(random.ones + random.zeros, 100000);
    EXPECT_EQ(view.ones, "ones " + std::to_string(random.ones));
    EXPECT_EQ(view.zeros, "zeros " + std::to_string(random.zeros));
    EXPECT_NEAR(random.ones, 50000, 1000);

    // And the run a click makes, with that generator of its thread.
    ScriptedView clicked("100000");
    tally::runTally(clicked);
    const int ones = std::stoi(clicked.ones.substr(5));
    const int zeros = std::stoi(clicked.zeros.substr(6));
    EXPECT_EQ(ones + zeros, 100000);
    EXPECT_NEAR(ones, 50000, 1000);
}

TEST(RunTally, BadTextOrUnreachableTargetFailsBeforeAnyDraw)
{
    const std::pair<std::string, runtime::ErrorKind> cases[] = {
        {"", runtime::ErrorKind::TypeMismatch},       {"ten", runtime::ErrorKind::TypeMismatch},
        {"1e400", runtime::ErrorKind::Overflow},      {"-1", runtime::ErrorKind::Overflow},
        {"2.5", runtime::ErrorKind::Overflow},        {"0.5", runtime::ErrorKind::Overflow},
        {"2147483648", runtime::ErrorKind::Overflow},
    };
    for (const auto &[text, kind] : cases) {
        ScriptedView view(text);
        view.ones = "ones 3";
        view.zeros = "zeros 7";
        ScriptedRandom random({0.5F});
        try {
            tally::runTally(view, random);
            ADD_FAILURE() << '"' << text << "\" raised no error";
        } catch (const runtime::Error &error) {
            EXPECT_EQ(error.kind(), kind) << text;
        }
        EXPECT_EQ(random.calls, "") << text;
        EXPECT_EQ(view.ones, "ones 3") << text;
        EXPECT_EQ(view.zeros, "zeros 7") << text;
    }
}

TEST(RunTally, StopRequestedBeforeTheRunDrawsNothingAndRaisesTheSameErrors)
{
    std::stop_source source;
    source.request_stop();
    ScriptedView view("100");
    ScriptedRandom random({0.5F});
    tally::runTally(view, random, source.get_token());
    EXPECT_EQ(random.calls, "");
    EXPECT_EQ(view.ones, "ones");
    EXPECT_EQ(view.zeros, "zeros");

    ScriptedView badText("ten");
    try {
        tally::runTally(badText, random, source.get_token());
        ADD_FAILURE() << "no error";
    } catch (const runtime::Error &error) {
        EXPECT_EQ(error.kind(), runtime::ErrorKind::TypeMismatch);
    }
}

// Counts its reads, as SteppingClock does, and asks for a stop at one of them: a stop that comes
// in the middle of a run, at a point the test knows.
struct StoppingClock
{
    explicit StoppingClock(std::uint64_t stopAt)
        : stopAt(stopAt)
    {
    }
    std::shared_ptr<std::uint64_t> reads = std::make_shared<std::uint64_t>(0);
    std::uint64_t stopAt;
    std::stop_source source;
    std::uint64_t operator()() const noexcept
    {
        if (++*reads == stopAt)
            source.request_stop();
        return *reads;
    }
};

TEST(RunTally, StopDuringTheRunEndsItSoonWithoutCaptionsAndKeepsTheSequence)
{
    const runtime::Xoshiro256StarStar engine(7);
    constexpr std::uint64_t stopAt = 100'000;
    const StoppingClock clock(stopAt);
    runtime::ClockSeededRandom stopped(engine, clock);
    ScriptedView view("1000000");
    tally::runTally(view, stopped, clock.source.get_token());
    const std::uint64_t drawn = *clock.reads;
    EXPECT_EQ(view.ones, "ones");
    EXPECT_EQ(view.zeros, "zeros");
    EXPECT_GE(drawn, stopAt);
    EXPECT_LT(drawn, stopAt + (1U << 17U)) << "the stop was not honoured within a batch";

    // The stopped generator is where one that made those draws in a whole run would be.
    runtime::ClockSeededRandom whole(engine, runtime::SteppingClock{});
    ScriptedView same(std::to_string(drawn));
    tally::runTally(same, whole);
    EXPECT_EQ(stopped.engine().state(), whole.engine().state());
}

// The run draws in batches and in passes of eight: around the edges of both, its counts and the
// state it leaves must be those of one draw after another, each bit taken from r as it is.
TEST(RunTally, DrawsAsOneDrawAfterAnotherAtEveryCount)
{
    const runtime::Xoshiro256StarStar engine(2024);
    for (const std::int32_t target : {1, 2, 3, 7, 8, 9, 65535, 65536, 65537, 131073}) {
        runtime::ClockSeededRandom reference(engine, runtime::SteppingClock{});
        std::int32_t ones = 0;
        for (std::int32_t i = 0; i < target; ++i) {
            reference.reseed();
            ones += reference.next() >= 0.5F ? 1 : 0;
        }
        runtime::ClockSeededRandom run(engine, runtime::SteppingClock{});
        ScriptedView view(std::to_string(target));
        tally::runTally(view, run);
        EXPECT_EQ(view.ones, "ones " + std::to_string(ones)) << target;
        EXPECT_EQ(view.zeros, "zeros " + std::to_string(target - ones)) << target;
        EXPECT_EQ(run.engine().state(), reference.engine().state()) << target;
    }
}

// One value k, offered as r = k * 2^-24 only, or also as k itself, the way the run's generator
// offers it.
struct FloatOnlyRandom
{
    std::uint32_t k = 0;
    void reseed() {}
    [[nodiscard]] float next() const { return static_cast<float>(k) * 0x1.0p-24F; }
};
struct SteppedValueRandom : FloatOnlyRandom
{
    static constexpr int stepBits = 24;
    [[nodiscard]] std::uint32_t nextSteps() const { return k; }
};
static_assert(!tally::SteppedRandom<FloatOnlyRandom>);
static_assert(tally::SteppedRandom<SteppedValueRandom>);
// The run's own generator takes the shift, not the float.
static_assert(tally::SteppedRandom<runtime::ClockSeededRandom<runtime::SystemClock>>);

// A draw from k is the bit that floor(2 * r) in single precision gives, for every k there is.
TEST(DrawBit, FromTheWholeNumberOfStepsIsTheBitFromTheFloatForEveryValue)
{
    std::uint32_t mismatches = 0;
    std::uint32_t firstMismatch = 0;
    std::uint32_t ones = 0;
    for (std::uint32_t k = 0; k < (1U << 24U); ++k) {
        FloatOnlyRandom asFloat{k};
        SteppedValueRandom asSteps{{k}};
        const std::int32_t bit = tally::drawBit(asSteps);
        if (bit != tally::drawBit(asFloat) && mismatches++ == 0)
            firstMismatch = k;
        ones += static_cast<std::uint32_t>(bit);
    }
    EXPECT_EQ(mismatches, 0U) << "first at k = " << firstMismatch;
    // The upper half of the values, from r = 0.5 on, gives the ones.
    EXPECT_EQ(ones, 1U << 23U);
}

TEST(IterationTarget, TakesWholeNumbersUpToTheCounterLimit)
{
    EXPECT_EQ(tally::iterationTarget(0.0), 0);
    EXPECT_EQ(tally::iterationTarget(-0.0), 0);
    EXPECT_EQ(tally::iterationTarget(2147483647.0), 2147483647);
    for (const double unreachable : {-1.0, 0.5, 2147483646.5, 2147483648.0, 1e300})
        EXPECT_THROW((void)tally::iterationTarget(unreachable), runtime::Error) << unreachable;
}

TEST(RunTally, OverflowMessageSaysWhatIsAccepted)
{
    try {
        (void)tally::iterationTarget(-5.0);
        FAIL() << "no error";
    } catch (const runtime::Error &error) {
        EXPECT_STREQ(error.what(), "Overflow: the number of iterations must be a whole number from "
                                   "0 to 2147483647.");
    }
}

} // namespace
