// The 24-bit generator, its seeding from the clock, and rounding halves to even.
#include "program/random.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <ostream>

namespace velvetreel::program {
namespace {

TEST(RandomReal, FirstDrawsFromTheStartingState) {
    // s' = (s * 16,598,013 + 12,820,163) mod 2^24, r = s' / 2^24, from s = 327,680.
    Random random;
    ASSERT_EQ(random.state(), 327'680u);
    for (const std::uint32_t expected : {11'837'123u, 8'949'370u, 9'722'709u, 4'858'052u}) {
        const double r = random.random_real();
        EXPECT_EQ(random.state(), expected);
        EXPECT_EQ(r, expected / 16'777'216.0);
    }
}

TEST(RandomReal, IsAMultipleOf2ToTheMinus24ExactInSinglePrecision) {
    Random random;
    random.set_state(0xFFFFFF);
    for (int i = 0; i < 1000; ++i) {
        const double r = random.random_real();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        ASSERT_EQ(std::ldexp(r, 24), std::floor(std::ldexp(r, 24)));
        ASSERT_EQ(static_cast<double>(static_cast<float>(r)), r);
    }
}

struct SeedCase {
    pc::TimeOfDay time;
    std::uint32_t state_before;
    std::uint32_t state_after;
    friend std::ostream& operator<<(std::ostream& out, const SeedCase& c) {
        return out << c.time.hours << ':' << c.time.minutes << ':' << c.time.seconds << '.'
                   << c.time.hundredths << " from " << c.state_before;
    }
};

class Seeding : public ::testing::TestWithParam<SeedCase> {};

TEST_P(Seeding, TakesBits48To63XorBits32To47OfTheWidenedSeconds) {
    Random random;
    random.set_state(GetParam().state_before);
    random.seed(GetParam().time);
    EXPECT_EQ(random.state(), GetParam().state_after);
}

// Worked by hand from the double-precision patterns of the single-precision seconds:
//   midnight      0.0        0x0000000000000000  -> 0x0000 ^ 0x0000
//   00:00:01.00   1.0        0x3FF0000000000000  -> 0x3FF0 ^ 0x0000
//   00:00:00.50   0.5        0x3FE0000000000000  -> 0x3FE0 ^ 0x0000
//   12:00:00.00   43200.0    0x40E5180000000000  -> 0x40E5 ^ 0x1800 = 0x58E5
//   12:34:56.78   45296.78 rounds to 45296.78125 (steps of 1/256 there)
//                            0x40E61E1900000000  -> 0x40E6 ^ 0x1E19 = 0x5EFF
//   00:02:03.45   123.45 rounds to 123.4499969... (steps of 2^-17)
//                            0x405EDCCCC0000000  -> 0x405E ^ 0xDCCC = 0x9C92
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Seeding, ::testing::Values(
    SeedCase{{0, 0, 0, 0},     327'680,  0x000000},
    SeedCase{{0, 0, 1, 0},     327'680,  0x3FF000},
    SeedCase{{0, 0, 0, 50},    327'680,  0x3FE000},
    SeedCase{{12, 0, 0, 0},    327'680,  0x58E500},
    SeedCase{{12, 34, 56, 78}, 327'680,  0x5EFF00},
    SeedCase{{0, 2, 3, 45},    327'680,  0x9C9200},
    SeedCase{{0, 0, 1, 0},     0x123456, 0x3FF056}));  // bits 0-7 are kept
// clang-format on

struct RoundCase {
    double value;
    std::int64_t expected;
    // Every digit: 147.49999994039536 and 147.5 are two cases.
    friend std::ostream& operator<<(std::ostream& out, const RoundCase& c) {
        return out << std::setprecision(17) << c.value;
    }
};

class RoundHalfEven : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfEven, RoundsToNearestAndHalvesToEven) {
    EXPECT_EQ(round_half_even(GetParam().value), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RoundHalfEven, ::testing::Values(
    RoundCase{0.5, 0}, RoundCase{1.5, 2}, RoundCase{2.5, 2}, RoundCase{17.5, 18},
    RoundCase{-0.5, 0}, RoundCase{-1.5, -2}, RoundCase{-2.5, -2}, RoundCase{-0.75, -1},
    RoundCase{147.49999994039536, 147}, RoundCase{147.5, 148}, RoundCase{148.5, 148},
    RoundCase{2.4999, 2}, RoundCase{2.5001, 3}, RoundCase{-3.0, -3}));
// clang-format on

}  // namespace
}  // namespace velvetreel::program
