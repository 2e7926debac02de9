// The time-of-day text, the seeding read of the clock and the busy wait on the text.
#include "program/time_of_day.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/program_rig.hpp"

namespace velvetreel::program {
namespace {

using testing::ProgramRig;

struct TextCase {
    pc::TimeOfDay time;
    const char* text;
    friend std::ostream& operator<<(std::ostream& out, const TextCase& c) { return out << c.text; }
};

class TimeOfDayText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TimeOfDayText, CountsTheSecondUpFromTheHalfSecond) {
    const auto text = time_of_day_text(GetParam().time);
    EXPECT_EQ(std::string(text.begin(), text.end()), GetParam().text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TimeOfDayText, ::testing::Values(
    TextCase{{12, 34, 56, 49}, "12:34:56"},
    TextCase{{12, 34, 56, 50}, "12:34:57"},
    TextCase{{12, 34, 56, 51}, "12:34:57"},
    TextCase{{12, 34, 59, 50}, "12:35:00"},
    TextCase{{9, 59, 59, 99},  "10:00:00"},
    TextCase{{23, 59, 59, 49}, "23:59:59"},
    TextCase{{23, 59, 59, 50}, "24:00:00"},
    TextCase{{0, 0, 0, 0},     "00:00:00"}));
// clang-format on

pc::MachineConfig clock_at(pc::TimeOfDay start) {
    auto config = testing::machine_config();
    config.clock_start = start;
    return config;
}

struct WaitCase {
    pc::TimeOfDay start;
    int n;
    double seconds;  // how long the wait lasts, to within a few clock reads
    friend std::ostream& operator<<(std::ostream& out, const WaitCase& c) {
        return out << c.n << " at ." << c.start.hundredths;
    }
};

class WaitSeconds : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitSeconds, ReturnsAtTheNthChangeOfTheText) {
    ProgramRig rig(clock_at(GetParam().start));
    const std::int64_t before = rig.machine.now_ns();
    wait_seconds(rig.program, GetParam().n);
    const double waited = static_cast<double>(rig.machine.now_ns() - before) / 1e9;
    const double one_read = static_cast<double>(rig.machine.costs().clock_read_ns) / 1e9;
    EXPECT_GE(waited, GetParam().seconds);
    EXPECT_LE(waited, GetParam().seconds + 3 * one_read);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, WaitSeconds, ::testing::Values(
    WaitCase{{10, 20, 30, 49}, 2, 1.01},
    WaitCase{{10, 20, 30, 51}, 2, 1.99},
    WaitCase{{10, 20, 30, 49}, 1, 0.01},
    WaitCase{{10, 20, 30, 50}, 3, 3.00},
    WaitCase{{23, 59, 59, 0},  1, 0.50}));
// clang-format on

TEST(WaitSecondsTrap, ArmedF1LeavesWithinOnePass) {
    ProgramRig rig(clock_at({10, 0, 0, 0}));
    rig.machine.register_key_trap(pc::scan::f1);
    rig.machine.arm_key_trap();
    std::int64_t typed_at = -1;
    rig.host.on_refresh = [&](pc::Machine& machine) {
        if (typed_at < 0 && machine.now_ns() > 1'000'000'000) {
            typed_at = machine.now_ns();
            machine.type_key(testing::f1_key());
        }
    };
    EXPECT_THROW(wait_seconds(rig.program, 5), ProgramEnd);
    ASSERT_GE(typed_at, 0);
    // One pass more (a clock read) at most, then the quick exit's own operations.
    EXPECT_LT(rig.machine.now_ns() - typed_at, 100'000'000);
    EXPECT_EQ(rig.machine.video().mode(), pc::VideoMode::text);
}

TEST(SeedRandom, ReadsTheClockOnceAndSeedsFromIt) {
    ProgramRig rig(clock_at({12, 0, 0, 0}));
    const std::int64_t before = rig.machine.now_ns();
    seed_random(rig.program);
    EXPECT_EQ(rig.program.random.state(), 0x58E500u);
    EXPECT_EQ(rig.machine.now_ns() - before, rig.machine.costs().clock_read_ns);
}

}  // namespace
}  // namespace velvetreel::program
