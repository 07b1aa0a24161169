#pragma once
// The cheapest reading of the system clock the platform offers, in nanoseconds. On Linux that is
// CLOCK_MONOTONIC_COARSE, read from memory through the vDSO with no system call; it moves once
// a kernel tick (a few milliseconds), which is all a reseed needs from it.

#include <chrono>
#include <cstdint>

#if defined(__linux__)
#include <ctime>
#endif

namespace runtime {

struct CoarseClock
{
    std::uint64_t operator()() const noexcept
    {
#if defined(__linux__)
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000U
               + static_cast<std::uint64_t>(now.tv_nsec);
#else
        return static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
#endif
    }
};

} // namespace runtime
