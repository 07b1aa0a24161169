#pragma once
// The cheapest reading of the system clock the platform offers, which a reseed folds into the
// generator's state. A reseed needs a reading that moves now and then, not a fine one: the fold
// never replaces the state, so even a clock that stands still leaves the draws random.

#include <chrono>
#include <cstdint>
#include <ctime>

namespace runtime {

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
// glibc offers a 64-bit time_t on every architecture from 2.34 on; a 32-bit one wraps in January
// 2038, after which every reading would be a date in 1901.
static_assert(sizeof(std::time_t) >= 8,
              "build with -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64: a 32-bit time_t wraps in 2038");
#endif

struct SystemClock
{
#if defined(__linux__) && defined(__x86_64__) && defined(__GLIBC__)
    // glibc binds time() to the vDSO's, which loads one word of the kernel's clock page: no
    // system call and no retry loop, the cheapest reading there is (docs/benchmark.md).
    using duration = std::chrono::seconds;
    // Called through a pointer, which a run's loop loads once and keeps in a register: a short
    // indirect call in place of one that loads the GOT at every draw, since beside the clock's
    // call every instruction of the loop costs (docs/benchmark.md).
    std::time_t (*readSeconds)(std::time_t *) noexcept = &::time;
    std::uint64_t operator()() const noexcept
    {
        return static_cast<std::uint64_t>(readSeconds(nullptr));
    }
#elif defined(__linux__)
    // Elsewhere glibc's time() is itself a CLOCK_REALTIME_COARSE reading, which the vDSO serves
    // from memory, and which in nanoseconds moves once a kernel tick rather than once a second.
    using duration = std::chrono::nanoseconds;
    std::uint64_t operator()() const noexcept
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000U
               + static_cast<std::uint64_t>(now.tv_nsec);
    }
#else
    using duration = std::chrono::system_clock::duration;
    std::uint64_t operator()() const noexcept
    {
        return static_cast<std::uint64_t>(
            std::chrono::system_clock::now().time_since_epoch().count());
    }
#endif
};

} // namespace runtime
