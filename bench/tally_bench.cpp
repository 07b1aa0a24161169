// Draws per second of the tally run, of the clock it reseeds from, and of two naive designs that
// reseed a standard generator from the clock before every draw.

#include "runtime/coarse_clock.h"
#include "tally/run_tally.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

namespace {

class NullView : public tally::TallyView
{
public:
    explicit NullView(std::int64_t iterations)
        : m_text(std::to_string(iterations))
    {
    }
    [[nodiscard]] std::string iterationsText() const override { return m_text; }
    void setOnesCaption(const std::string &caption) override { benchmark::DoNotOptimize(caption); }
    void setZerosCaption(const std::string &caption) override { benchmark::DoNotOptimize(caption); }

private:
    std::string m_text;
};

long maxResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ClockRead(benchmark::State &state)
{
    const runtime::CoarseClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(clock());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClockRead);

void BM_SteadyClockNow(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SteadyClockNow);

void BM_RunTally(benchmark::State &state)
{
    NullView view(state.range(0));
    const long residentBefore = maxResidentKilobytes();
    for (auto _ : state)
        tally::runTally(view);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Peak memory must not grow with the number of iterations.
    state.counters["rss_growth_kb"] = static_cast<double>(maxResidentKilobytes() - residentBefore);
}
BENCHMARK(BM_RunTally)->Arg(100'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_NaiveMt19937PerDraw(benchmark::State &state)
{
    int ones = 0;
    for (auto _ : state) {
        std::mt19937 engine(static_cast<std::uint32_t>(
            std::chrono::system_clock::now().time_since_epoch().count()));
        std::uniform_real_distribution<float> uniform(0.0F, 1.0F);
        ones += uniform(engine) >= 0.5F ? 1 : 0;
    }
    benchmark::DoNotOptimize(ones);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NaiveMt19937PerDraw);

void BM_NaiveSrandPerDraw(benchmark::State &state)
{
    int ones = 0;
    for (auto _ : state) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        ones += std::rand() >= RAND_MAX / 2 ? 1 : 0; // NOLINT(cert-msc30-c,cert-msc50-cpp)
    }
    benchmark::DoNotOptimize(ones);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NaiveSrandPerDraw);

} // namespace

BENCHMARK_MAIN();
