// The time-of-day text, the seeding read of the clock and the busy wait on the text.
#include "program/time_of_day.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/program_rig.hpp"

namespace velvetreel::program {
namespace {

using testing::ProgramRig;

// One moment and the eight characters it should read as; the braces of the table below fill hour,
// minute, second and hundredths in that order.
struct TextCase {
    pc::TimeOfDay time;
    const char* text;
    // The hundredths too: two times may read the same.
    friend std::ostream& operator<<(std::ostream& out, const TextCase& c) {
        return out << c.text << " at ." << c.time.hundredths;
    }
};

class TimeOfDayText : public ::testing::TestWithParam<TextCase> {};

// From 50 hundredths on, the text shows the next second: 12:34:56.49 reads 12:34:56 and
// 12:34:56.50 reads 12:34:57. The carry runs on through minutes and hours, so 9:59:59.99 reads
// 10:00:00, but the last half second of the day reads 24:00:00 and does not wrap to zero.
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
    // The start of the clock is the one setting that differs from the shared test configuration.
    auto config = testing::machine_config();
    config.clock_start = start;
    return config;
}

// The seconds follow from where the start lies before the next half second. From .49 the first
// change comes after 0.01 s and the second a full second later, 1.01 in all; from .51 it is 0.99 +
// 1 = 1.99. A start at .50 has just changed, so three changes take 3.00.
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
    // The wait is measured on the machine's own clock, so the result does not hang on how fast the
    // host runs the test.
    const std::int64_t before = rig.machine.now_ns();
    wait_seconds(rig.program, GetParam().n);
    const double waited = static_cast<double>(rig.machine.now_ns() - before) / 1e9;
    const double one_read = static_cast<double>(rig.machine.costs().clock_read_ns) / 1e9;
    // The wait may not end before the text changes, but it notices a change at a clock read, so
    // the upper bound leaves room for three reads.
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
    // Left alone, five changes from 10:00:00.00 would take 0.5 + 4 = 4.5 s; the key comes soon
    // after 1 s, well inside the wait.
    ProgramRig rig(clock_at({10, 0, 0, 0}));
    rig.machine.register_key_trap(pc::scan::f1);
    rig.machine.arm_key_trap();
    // Negative means not typed yet. The hook runs again on later refreshes, and this keeps it from
    // typing a second key and moving the time measured from.
    std::int64_t typed_at = -1;
    rig.host.on_refresh = [&](pc::Machine& machine) {
        if (typed_at < 0 && machine.now_ns() > 1'000'000'000) {
            typed_at = machine.now_ns();
            machine.type_key(testing::f1_key());
        }
    };
    EXPECT_THROW(wait_seconds(rig.program, 5), ProgramEnd);
    // Shows that the key was typed at all; with -1 the difference below would measure from the
    // wrong moment.
    ASSERT_GE(typed_at, 0);
    // One pass more (a clock read) at most, then the quick exit's own operations.
    EXPECT_LT(rig.machine.now_ns() - typed_at, 100'000'000);
    EXPECT_EQ(rig.machine.video().mode(), pc::VideoMode::text);
}

// Ordinarily the text changes at the next .50, so .51 has 99 hundredths to go. In the last half
// second of the day midnight comes first: 23:59:59.50 has 50, because 24:00:00 gives way to
// 00:00:00 there.
TEST(HundredthsUntilTextChanges, CountsToTheNextHalfSecondOrMidnight) {
    const std::pair<pc::TimeOfDay, std::int64_t> cases[] = {
        {{12, 0, 0, 0}, 50},    {{12, 0, 0, 49}, 1},   {{12, 0, 0, 50}, 100},  {{12, 0, 0, 51}, 99},
        {{23, 59, 59, 50}, 50}, {{23, 59, 59, 99}, 1}, {{23, 59, 59, 20}, 30}, {{0, 0, 0, 0}, 50}};
    for (const auto& [time, hundredths] : cases) {
        EXPECT_EQ(hundredths_until_text_changes(time), hundredths) << time.total_hundredths();
        // The text indeed stays until then and changes there.
        const auto text = time_of_day_text(time);
        // The init capture is needed because C++17 does not let a lambda capture a structured
        // binding by its name. The sum may reach the end of the day, as 23:59:59.50 plus 50 does.
        const auto later = [&time = time](std::int64_t h) {
            return time_of_day_text(pc::TimeOfDay::from_hundredths(time.total_hundredths() + h));
        };
        // The pair pins the count exactly: one hundredth less still shows the old text, the full
        // count does not.
        EXPECT_EQ(later(hundredths - 1), text);
        EXPECT_NE(later(hundredths), text);
    }
}

// The wait as the program makes it read by read, none skipped.
void wait_seconds_read_by_read(Program& program, int n) {
    // The cost is spent before the time is taken, so the text belongs to the moment the read ends.
    // Swapping the two would shift the changes by one read.
    const auto read = [&] {
        program.machine.spend(program.machine.costs().clock_read_ns);
        return time_of_day_text(program.machine.time_of_day());
    };
    program.boundary();
    int count = 0;
    auto last = read();
    for (;;) {
        program.boundary();
        const auto now = read();
        // Any new text counts, the step from 24:00:00 to 00:00:00 included. The count is tested
        // after a change, so even n = 0 waits for one.
        if (now != last) {
            last = now;
            if (++count >= n) return;
        }
    }
}

struct SkipCase {
    pc::TimeOfDay start;
    int n;
    double machine_speed;
    // Counted from 1, in the order the refreshes are recorded.
    int f1_at_refresh;  // 0: none
};

struct WaitRecord {
    std::vector<std::int64_t> refreshes;
    std::int64_t end_ns = 0;
    bool ended_the_program = false;
};

// Both waits are passed in here as functions, so they run on fresh rigs set up alike and their
// records can be compared value by value.
WaitRecord record_wait(const SkipCase& c, void (*wait)(Program&, int)) {
    auto config = clock_at(c.start);
    config.speed = c.machine_speed;
    ProgramRig rig(config);
    rig.machine.register_key_trap(pc::scan::f1);
    rig.machine.arm_key_trap();
    WaitRecord record;
    rig.host.on_refresh = [&](pc::Machine& machine) {
        record.refreshes.push_back(machine.now_ns());
        // The refresh has just been added, so the size is its number from 1, and 0 never matches.
        if (static_cast<int>(record.refreshes.size()) == c.f1_at_refresh)
            machine.type_key(testing::f1_key());
    };
    rig.machine.spend(1'234'567);  // from a moment between refreshes
    try {
        // A wait cut short by F1 still gets its end time recorded, so the two waits are compared
        // on that path as well.
        wait(rig.program, c.n);
    } catch (const ProgramEnd&) {
        record.ended_the_program = true;
    }
    record.end_ns = rig.machine.now_ns();
    return record;
}

TEST(WaitSecondsSkipped, TheSameRefreshesAndTheSameEndAsReadByRead) {
    // clang-format off
    const SkipCase cases[] = {
        {{10, 20, 30, 49}, 1, 1, 0},
        {{10, 20, 30, 50}, 3, 1, 0},
        {{10, 20, 30, 51}, 2, 1, 0},
        {{23, 59, 59, 45}, 3, 1, 0},        // past "24:00:00" and midnight
        {{23, 59, 59, 99}, 2, 1, 0},
        {{10, 20, 30, 0}, 2, 0.004, 0},     // a read longer than a refresh period
        {{10, 20, 30, 0}, 2, 1000, 0},      // a read of 200 ns
        {{10, 20, 30, 0}, 5, 1, 40},        // F1 in the middle of the wait
        {{10, 20, 30, 0}, 5, 0.004, 3},
    };
    // clang-format on
    for (const SkipCase& c : cases) {
        const WaitRecord one_by_one = record_wait(c, wait_seconds_read_by_read);
        const WaitRecord skipped = record_wait(c, wait_seconds);
        const auto what = std::to_string(c.start.total_hundredths()) + " n=" + std::to_string(c.n) +
                          " speed " + std::to_string(c.machine_speed);
        // Comparing the lists checks both the number of refreshes and the nanosecond of each, so a
        // skip may neither drop, add nor move one.
        EXPECT_EQ(skipped.refreshes, one_by_one.refreshes) << what;
        EXPECT_EQ(skipped.end_ns, one_by_one.end_ns) << what;
        // Both waits are checked against the case itself; comparing them with each other would
        // pass if neither reacted to F1.
        EXPECT_EQ(skipped.ended_the_program, c.f1_at_refresh != 0) << what;
        EXPECT_EQ(one_by_one.ended_the_program, c.f1_at_refresh != 0) << what;
    }
}

// The elapsed time must equal the cost of one read exactly, so a second read or any other time
// spent while seeding fails the test.
TEST(SeedRandom, ReadsTheClockOnceAndSeedsFromIt) {
    ProgramRig rig(clock_at({12, 0, 0, 0}));
    const std::int64_t before = rig.machine.now_ns();
    seed_random(rig.program);
    EXPECT_EQ(rig.program.random.state(), 0x58E500u);
    EXPECT_EQ(rig.machine.now_ns() - before, rig.machine.costs().clock_read_ns);
}

}  // namespace
}  // namespace velvetreel::program
