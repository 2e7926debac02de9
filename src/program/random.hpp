// The 24-bit linear congruential generator behind every random draw of the show.
#pragma once

#include <cstdint>

#include "pc/clock.hpp"

namespace velvetreel::program {

class Random {
  public:
    static constexpr std::uint32_t initial_state = 327'680;
    static constexpr std::uint32_t multiplier = 0xFD43FD;
    static constexpr std::uint32_t increment = 0xC39EC3;
    static constexpr std::uint32_t modulus_mask = 0xFFFFFF;

    // r in [0, 1), a multiple of 2^-24 (exact in single precision).
    double random_real();
    // Reseeds from the time of day (single-precision seconds since midnight, widened to
    // double; bits 8-23 of the state become bits 48-63 XOR bits 32-47 of that pattern).
    void seed(const pc::TimeOfDay& now);

    std::uint32_t state() const { return state_; }
    void set_state(std::uint32_t s) { state_ = s & modulus_mask; }

  private:
    std::uint32_t state_ = initial_state;
};

// Nearest integer, halves to even, as every formula of the show rounds.
std::int64_t round_half_even(double value);

}  // namespace velvetreel::program
