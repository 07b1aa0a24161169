#pragma once
// SplitMix64 (Steele, Lea and Flood, 2014; the reference by Vigna): a 64-bit Weyl counter run
// through a strong mixing function. Passes BigCrush, but its state is only 64 bits, so here it
// only spreads one seed over the larger state of the generator that draws the bits.

#include <cstdint>
#include <limits>

namespace runtime {

class SplitMix64
{
public:
    using result_type = std::uint64_t;

    explicit constexpr SplitMix64(std::uint64_t seed) noexcept
        : m_state(seed)
    {
    }

    static constexpr result_type min() noexcept { return 0; }
    static constexpr result_type max() noexcept { return std::numeric_limits<result_type>::max(); }

    constexpr result_type operator()() noexcept
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31U);
    }

private:
    std::uint64_t m_state;
};

} // namespace runtime
