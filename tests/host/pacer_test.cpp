// Holding emulated time to wall time, as the window and the page do.
#include <gtest/gtest.h>

#include "host/run/pacer.hpp"

namespace velvetreel::host {
namespace {

TEST(Pacer, SleepsWhileEmulatedTimeIsAhead) {
    Pacer pacer;
    EXPECT_EQ(pacer.wait_ns(5'000, 1'000'000), 0);  // sets the clocks level
    EXPECT_EQ(pacer.wait_ns(5'000 + 14'000'000, 1'000'000 + 4'000'000), 10'000'000);
    EXPECT_EQ(pacer.wait_ns(5'000 + 14'000'000, 1'000'000 + 14'000'000), 0);
}

TEST(Pacer, ABriefLagIsMadeUpALongOneIsLetGo) {
    Pacer pacer;
    pacer.wait_ns(0, 0);
    // 50 ms behind: kept, so the next 60 ms of emulated time at once leave 10 ms to wait.
    EXPECT_EQ(pacer.wait_ns(0, 50'000'000), 0);
    EXPECT_EQ(pacer.wait_ns(60'000'000, 50'000'000), 10'000'000);
    // Half a second behind: the clocks are set level, nothing to race through later.
    EXPECT_EQ(pacer.wait_ns(60'000'000, 600'000'000), 0);
    EXPECT_EQ(pacer.wait_ns(70'000'000, 600'000'000), 10'000'000);
}

// Fast-forward: emulated time held to a multiple of wall time, from where both clocks stand.
TEST(Pacer, AtAMultipleOfThePaceEmulatedTimeRunsThatManyTimesAsFast) {
    Pacer pacer;
    pacer.wait_ns(1'000'000'000, 0);
    pacer.set_pace(8);
    EXPECT_EQ(pacer.wait_ns(1'000'000'000, 3'000'000), 0);  // level again
    // 80 ms of emulated time in 2 ms of wall time: 10 ms due at 8 times, 8 to wait.
    EXPECT_EQ(pacer.wait_ns(1'080'000'000, 5'000'000), 8'000'000);
    EXPECT_EQ(pacer.wait_ns(1'080'000'000, 13'000'000), 0);
    // Back to the normal pace, from where it stands: nothing to make up.
    pacer.set_pace(1);
    EXPECT_EQ(pacer.wait_ns(1'080'000'000, 20'000'000), 0);
    EXPECT_EQ(pacer.wait_ns(1'090'000'000, 20'000'000), 10'000'000);
}

}  // namespace
}  // namespace velvetreel::host
