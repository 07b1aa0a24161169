// Draws per second of the tally run, of the clock it reseeds from and the other readings of the
// system clock, and of two naive designs that reseed a standard generator from the clock before
// every draw.

#include "bench/naive_designs.h"
#include "runtime/system_clock.h"
#include "tally/run_tally.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/time.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <ctime>
#include <limits>
#include <string>

namespace {

// A view that only keeps the captions, so that a run's cost is the run's alone.
class CaptionView : public tally::TallyView
{
public:
    explicit CaptionView(std::int64_t iterations)
        : m_text(std::to_string(iterations))
    {
    }
    [[nodiscard]] std::string iterationsText() const override { return m_text; }
    void setOnesCaption(const std::string &caption) override { ones = caption; }
    void setZerosCaption(const std::string &caption) override { zeros = caption; }

    // The count after the caption's word and space.
    static std::int64_t countOf(const std::string &caption)
    {
        std::int64_t count = -1;
        const auto digits = caption.find(' ') + 1;
        std::from_chars(caption.data() + digits, caption.data() + caption.size(), count);
        return count;
    }

    std::string ones;
    std::string zeros;

private:
    std::string m_text;
};

long maxResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One reading of a clock: the run's own, SystemClock, beside the other readings of time the
// platform offers, so that the choice of the cheapest can be checked on each machine.
template <class Read>
void BM_ClockRead(benchmark::State &state, Read read)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(read());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ClockRead, SystemClock, runtime::SystemClock{});
BENCHMARK_CAPTURE(BM_ClockRead, time, [] { return std::time(nullptr); });
#ifdef __linux__
template <clockid_t Id>
std::uint64_t clockGettime()
{
    timespec now{};
    clock_gettime(Id, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000U
           + static_cast<std::uint64_t>(now.tv_nsec);
}
BENCHMARK_CAPTURE(BM_ClockRead, realtime_coarse, clockGettime<CLOCK_REALTIME_COARSE>);
BENCHMARK_CAPTURE(BM_ClockRead, monotonic_coarse, clockGettime<CLOCK_MONOTONIC_COARSE>);
#endif
#if defined(__x86_64__) || defined(__i386__)
// The time-stamp counter: no system clock, but the cheapest count of time on some machines.
BENCHMARK_CAPTURE(BM_ClockRead, rdtsc, [] { return __rdtsc(); });
#endif
BENCHMARK_CAPTURE(BM_ClockRead, gettimeofday, [] {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_usec;
});
BENCHMARK_CAPTURE(BM_ClockRead, steady_clock_now, std::chrono::steady_clock::now);
BENCHMARK_CAPTURE(BM_ClockRead, system_clock_now, std::chrono::system_clock::now);

void BM_RunTally(benchmark::State &state)
{
    CaptionView view(state.range(0));
    const long residentBefore = maxResidentKilobytes();
    for (auto _ : state)
        tally::runTally(view);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Peak memory must not grow with the number of iterations.
    state.counters["rss_growth_kb"] = static_cast<double>(maxResidentKilobytes() - residentBefore);
}
BENCHMARK(BM_RunTally)->Arg(100'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// Nanoseconds a read of the run's own clock takes now: the median of five timings of 2^22 reads.
double nanosecondsPerClockRead()
{
    constexpr int reads = 1 << 22;
    const runtime::SystemClock clock;
    std::array<double, 5> timings{};
    for (double &timing : timings) {
        const auto start = std::chrono::steady_clock::now();
        // Two reads a pass, as GCC lays out the clock's own benchmark loop: a loop of one read a
        // pass costs measurably more a read (docs/benchmark.md).
        for (int read = 0; read != reads; read += 2) {
            benchmark::DoNotOptimize(clock());
            benchmark::DoNotOptimize(clock());
        }
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        timing = took.count() / reads;
    }
    std::nth_element(timings.begin(), timings.begin() + 2, timings.end());
    return timings[2];
}

// The longest run the 32-bit iteration counter allows, timed once a repetition. Its counter
// x_clock_reads is its time over as many reads of its own clock, timed just before and after it:
// the machine's speed moves between the seconds of this run and those of the clock's benchmark.
void BM_RunTallyLongest(benchmark::State &state)
{
    constexpr std::int64_t longest = std::numeric_limits<std::int32_t>::max();
    CaptionView view(longest);
    const double readBefore = nanosecondsPerClockRead();
    std::chrono::duration<double, std::nano> took{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tally::runTally(view);
        took = std::chrono::steady_clock::now() - start;
    }
    const double readAfter = nanosecondsPerClockRead();
    if (CaptionView::countOf(view.ones) + CaptionView::countOf(view.zeros) != longest)
        state.SkipWithError("the counts do not add up to the iterations");
    state.SetItemsProcessed(state.iterations() * longest);
    state.counters["x_clock_reads"] =
        took.count() / (static_cast<double>(longest) * (readBefore + readAfter) / 2);
}
BENCHMARK(BM_RunTallyLongest)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

void BM_NaiveMt19937PerDraw(benchmark::State &state)
{
    int ones = 0;
    for (auto _ : state)
        ones += naive::mt19937Bit();
    benchmark::DoNotOptimize(ones);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NaiveMt19937PerDraw);

void BM_NaiveSrandPerDraw(benchmark::State &state)
{
    int ones = 0;
    for (auto _ : state)
        ones += naive::srandBit();
    benchmark::DoNotOptimize(ones);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NaiveSrandPerDraw);

} // namespace

BENCHMARK_MAIN();
