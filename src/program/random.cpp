/*
 * Draws repeatable pseudo-random numbers from a 24-bit state, which seeding only partly replaces,
 * and supplies the show's rounding.
 */
#include "program/random.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace velvetreel::program {

double Random::random_real() {
    const std::uint64_t next = static_cast<std::uint64_t>(state_) * multiplier + increment;
    state_ = static_cast<std::uint32_t>(next) & modulus_mask;
    // From the initial state 327,680 the first draw leaves 11,837,123 and returns about 0.70555;
    // dividing by 2^24 keeps the result below 1.
    return static_cast<double>(state_) / static_cast<double>(modulus_mask + 1);
}

void Random::seed(const pc::TimeOfDay& now) {
    // Seconds since midnight in extended precision, then single precision, then widened.
    const long double seconds = static_cast<long double>(now.total_hundredths()) / 100.0L;
    const double widened = static_cast<double>(static_cast<float>(seconds));
#if defined(__cpp_lib_bit_cast)
    const std::uint64_t pattern = std::bit_cast<std::uint64_t>(widened);
#else
    std::uint64_t pattern = 0;  // a library without bit_cast
    std::memcpy(&pattern, &widened, sizeof pattern);
#endif
    const std::uint32_t w2 = static_cast<std::uint32_t>(pattern >> 32) & 0xFFFF;
    const std::uint32_t w3 = static_cast<std::uint32_t>(pattern >> 48) & 0xFFFF;
    // The low byte survives, so the same time gives the same sequence only if that byte matches
    // too. One second past midnight gives 0x3FF0 in the upper bits.
    state_ = ((w3 ^ w2) << 8) | (state_ & 0xFF);
}

std::int64_t round_half_even(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    auto result = static_cast<std::int64_t>(floor);
    // 2.5 stays 2, 3.5 becomes 4, and -2.5 has floor -3, which is odd, so it becomes -2.
    if (fraction > 0.5 || (fraction == 0.5 && result % 2 != 0)) ++result;
    return result;
}

}  // namespace velvetreel::program
