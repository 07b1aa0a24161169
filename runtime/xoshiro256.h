#pragma once
// xoshiro256** 1.0 (Blackman and Vigna, 2018): 256 bits of state, period 2^256 - 1, passes
// BigCrush and PractRand, and costs a handful of shifts and xors a value. Not cryptographic.
// Besides the usual interface it can absorb a 64-bit word into its state (see absorb()).

#include "split_mix64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

namespace runtime {

class Xoshiro256StarStar
{
public:
    using result_type = std::uint64_t;
    using State = std::array<std::uint64_t, 4>;

    // Spreads the seed with SplitMix64, as the authors advise; four consecutive SplitMix64
    // values are never all zero, so the state is never the one fixed point of the generator.
    explicit constexpr Xoshiro256StarStar(std::uint64_t seed) noexcept
    {
        SplitMix64 spread(seed);
        for (auto &word : m_state)
            word = spread();
    }

    // Takes a state as it is, for known-answer tests. It must not be all zero.
    explicit constexpr Xoshiro256StarStar(const State &state) noexcept
        : m_state(state)
    {
    }

    static constexpr result_type min() noexcept { return 0; }
    static constexpr result_type max() noexcept { return std::numeric_limits<result_type>::max(); }

    constexpr result_type operator()() noexcept
    {
        const std::uint64_t result = std::rotl(m_state[1] * 5, 7) * 9;
        const std::uint64_t t = m_state[1] << 17U;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = std::rotl(m_state[3], 45);
        return result;
    }

    // XORs a word into the first state word, which the next step mixes into the word that
    // values are made from: the word reaches the values from the next one on, and stays off
    // the path of the value drawn now, so that drawing it need not wait for the word.
    // XOR and step are each a bijection of the state, so absorbing loses none of its entropy.
    // The step is linear over GF(2) with no eigenvalue 1 (its polynomial is primitive), so with
    // the same word absorbed before every step the states are a run of the engine from another
    // starting state, XORed with a constant: the period stays 2^256 - 1 and no state repeats
    // within it (but for the one state, of 2^256, that the word makes a fixed point).
    constexpr void absorb(std::uint64_t word) noexcept { m_state[0] ^= word; }

    [[nodiscard]] constexpr const State &state() const noexcept { return m_state; }

private:
    State m_state{};
};

} // namespace runtime
