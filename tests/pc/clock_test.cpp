/*
 * Checks the time of day kept in hundredths of a second and the clock that derives it from
 * emulated nanoseconds. The clock's first reading fixes its start, and later ones add the time
 * passed since.
 */
#include <gtest/gtest.h>

#include "pc/clock.hpp"

namespace velvetreel::pc {
namespace {

constexpr std::int64_t ns_per_second = 1'000'000'000;

TEST(TimeOfDay, FromHundredthsSplitsAndWrapsAtMidnight) {
    const std::pair<std::int64_t, TimeOfDay> cases[] = {
        {0, {0, 0, 0, 0}},
        {4'523'456, {12, 33, 54, 56}},
        {hundredths_per_day - 1, {23, 59, 59, 99}},
        {hundredths_per_day, {0, 0, 0, 0}},
        {hundredths_per_day + 150, {0, 0, 1, 50}},
        {-1, {23, 59, 59, 99}},
    };
    for (const auto& [h, t] : cases) {
        EXPECT_EQ(TimeOfDay::from_hundredths(h), t) << h;
        // Only counts within one day survive the way back: -1 wraps to 23:59:59.99, which totals a
        // day less one.
        if (h >= 0 && h < hundredths_per_day) {
            EXPECT_EQ(t.total_hundredths(), h);
        }
    }
}

TEST(Clock, FirstReadingGivesTheStartWheneverItIsMade) {
    const TimeOfDay start{10, 20, 30, 49};
    Clock clock{start};
    EXPECT_EQ(clock.read(7 * ns_per_second), start);
    // From then on it runs with emulated time, in whole hundredths.
    EXPECT_EQ(clock.read(7 * ns_per_second + 9'999'999), start);
    EXPECT_EQ(clock.read(7 * ns_per_second + 10'000'000), (TimeOfDay{10, 20, 30, 50}));
    // 1.51 s after the first reading, so 30.49 becomes 32.00 and the hundredths carry into the
    // seconds.
    EXPECT_EQ(clock.read(8 * ns_per_second + 510'000'000), (TimeOfDay{10, 20, 32, 0}));
    EXPECT_EQ(clock.read(7 * ns_per_second + 3600 * ns_per_second), (TimeOfDay{11, 20, 30, 49}));
}

TEST(Clock, WrapsAtMidnight) {
    Clock clock{TimeOfDay{23, 59, 59, 50}};
    EXPECT_EQ(clock.read(0), (TimeOfDay{23, 59, 59, 50}));
    EXPECT_EQ(clock.read(500'000'000), (TimeOfDay{0, 0, 0, 0}));
    EXPECT_EQ(clock.read(2 * ns_per_second), (TimeOfDay{0, 0, 1, 50}));
}

}  // namespace
}  // namespace velvetreel::pc
