// Writes the bits a tally run draws to standard output, eight to a byte with the first bit in the
// top bit, for statistical test suites to read; beside them, two naive designs that reseed a
// standard generator from the clock before every draw, for comparison. Runs until the reader
// closes the pipe.

#include "bench/naive_designs.h"
#include "runtime/system_random.h"
#include "runtime/test_clocks.h"
#include "tally/run_tally.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr const char *usage =
    "usage: bitstream [--frozen-clock | --stepped-clock | --naive-srand | "
    "--naive-mt19937 | --help]";

// Readings of the size a nanosecond clock gives.
constexpr std::uint64_t someTime = 1'700'000'000'000'000'000ULL;

// The engine's state comes from the operating system's entropy, as that of systemRandom() does.
template <class Clock>
runtime::ClockSeededRandom<Clock> seededFromEntropy(Clock clock)
{
    return runtime::ClockSeededRandom<Clock>(runtime::Xoshiro256StarStar(runtime::entropySeed()),
                                             clock);
}

// The tally's own draw.
template <class Generator>
auto tallyBits(Generator generator)
{
    return [generator]() mutable { return tally::drawBit(generator); };
}

// Writes all of the block: 0, or the error that stopped it.
int writeAll(const unsigned char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(STDOUT_FILENO, data, size);
        if (written < 0 && errno != EINTR)
            return errno;
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }
    return 0;
}

// The reader closing the pipe is the normal end; any other write error is a failure.
template <class BitSource>
int stream(BitSource nextBit)
{
    // Large blocks keep the cost of the system calls far below that of the draws.
    static std::array<unsigned char, 1U << 16U> block;
    for (;;) {
        for (auto &byte : block) {
            unsigned value = 0;
            // Unrolled, the loop keeps no counter across the clock calls, so that the samples of
            // the check come the sooner (docs/randomness.md).
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i)
                value = (value << 1U) | static_cast<unsigned>(nextBit());
            byte = static_cast<unsigned char>(value);
        }
        const int error = writeAll(block.data(), block.size());
        if (error == EPIPE)
            return EXIT_SUCCESS;
        if (error != 0) {
            std::fprintf(stderr, "bitstream: %s\n", std::strerror(error));
            return EXIT_FAILURE;
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // A closed pipe then shows as EPIPE, which ends the stream quietly, rather than as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc == 1)
        // A copy, as a run takes, keeps the state in registers.
        return stream(tallyBits(runtime::systemRandom()));
    const std::string_view mode = argv[1];
    if (argc == 2 && mode == "--help") {
        std::printf(
            "%s\n"
            "Writes the tally's random bits to standard output until the reader stops.\n"
            "  (no option)       the tally's generator, reseeded from the real clock\n"
            "  --frozen-clock    the same, reseeded from a clock that never moves\n"
            "  --stepped-clock   the same, reseeded from a clock that moves one unit a draw\n"
            "  --naive-srand     srand(time(nullptr)), then rand(), for every bit\n"
            "  --naive-mt19937   a std::mt19937 seeded from the system clock for every bit\n",
            usage);
        return EXIT_SUCCESS;
    }
    if (argc == 2 && mode == "--frozen-clock")
        return stream(tallyBits(seededFromEntropy(runtime::FrozenClock{someTime})));
    if (argc == 2 && mode == "--stepped-clock")
        return stream(tallyBits(seededFromEntropy(runtime::SteppingClock{someTime})));
    if (argc == 2 && mode == "--naive-srand")
        return stream(naive::srandBit);
    if (argc == 2 && mode == "--naive-mt19937")
        return stream(naive::mt19937Bit);
    if (argc > 2)
        std::fprintf(stderr, "bitstream: one option at most; %s\n", usage);
    else
        std::fprintf(stderr, "bitstream: unknown option '%s'; %s\n", argv[1], usage);
    return 2;
}
