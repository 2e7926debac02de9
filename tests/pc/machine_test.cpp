/*
 * Drives the emulated machine with hosts and attention handlers that record what reaches them, and
 * checks keys, traps, refreshes, costs and the clock. Time is counted in emulated nanoseconds and
 * moves when a test spends it or an operation charges it, so the expected moments are exact.
 * Attention raised by a trapped key or a quit request waits until boundary() passes it to the
 * handler. Skipping a loop of passes is held against running the same loop one pass at a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.hpp"
#include "support/test_host.hpp"

namespace velvetreel::pc {
namespace {

class RecordingHost : public testing::TestHost {
  public:
    std::vector<int> waits;
    int idles = 0;
    void key_wait_starting(Machine&, int count) override { waits.push_back(count); }
    // Counts the call, then leaves the work to TestHost, which supplies the next of
    // keys_for_waits; without that call a wait would get no key.
    void idle(Machine& machine) override {
        ++idles;
        TestHost::idle(machine);
    }
};

class CountingHandler : public AttentionHandler {
  public:
    int calls = 0;
    void attend(Machine&) override { ++calls; }
};

constexpr Keystroke f1_key{0, scan::f1};

struct MachineTest : ::testing::Test {
    RecordingHost host;
    Machine machine{MachineConfig{}, host};
    CountingHandler handler;
    // The machine is given a plain pointer to the handler, which is a member of the same fixture
    // and so lives as long as the machine is used.
    MachineTest() { machine.set_attention_handler(&handler); }
};

TEST_F(MachineTest, ArmedTrapCatchesItsKeyInsteadOfBufferingIt) {
    struct Case {
        std::string what;
        bool registered, armed;
        Keystroke key;
        bool caught;
    };
    // A key is caught only when its scan code is registered, the trap is armed and its character
    // is 0. The 'x' with F1's scan code fails the last condition and is buffered like an ordinary
    // key.
    const Case cases[] = {
        {"armed F1", true, true, f1_key, true},
        {"registered, not armed", true, false, f1_key, false},
        {"armed, another function key", true, true, {0, scan::f2}, false},
        {"armed, a character on the same scan code", true, true, {'x', scan::f1}, false},
        {"armed without registration", false, true, f1_key, false},
    };
    for (const Case& c : cases) {
        // These locals hide the fixture's members, so a trap or key left by one case can't leak
        // into the next.
        RecordingHost host;
        Machine machine{MachineConfig{}, host};
        CountingHandler handler;
        machine.set_attention_handler(&handler);
        if (c.registered) machine.register_key_trap(scan::f1);
        if (c.armed) machine.arm_key_trap();
        // type_key reports success for a trapped key as well: true means the key was accepted, not
        // that it went into the buffer.
        EXPECT_TRUE(machine.type_key(c.key)) << c.what;
        EXPECT_EQ(machine.trapped_key_pending(), c.caught) << c.what;
        EXPECT_EQ(machine.key_waiting(), !c.caught) << c.what;
        // The handler hears of the trapped key here, not inside type_key.
        machine.boundary();
        EXPECT_EQ(handler.calls, c.caught ? 1 : 0) << c.what;
    }
}

TEST_F(MachineTest, TakingTheTrappedKeyClearsTheAttention) {
    machine.register_key_trap(scan::f1);
    machine.arm_key_trap();
    machine.type_key(f1_key);
    // The first take hands over the pending key and the second finds none. Taking it also
    // withdraws the attention, so the boundary below has nothing to report.
    EXPECT_TRUE(machine.take_trapped_key());
    EXPECT_FALSE(machine.take_trapped_key());
    machine.boundary();
    EXPECT_EQ(handler.calls, 0);
}

TEST_F(MachineTest, ForgottenTrapsLetTheKeyThrough) {
    machine.register_key_trap(scan::f1);
    machine.arm_key_trap();
    machine.type_key(f1_key);
    // Forgetting drops three things at once: the pending trapped key, the armed state and the
    // registration. The re-arming below shows the last, since F1 then goes to the buffer.
    machine.forget_key_traps();
    EXPECT_FALSE(machine.trapped_key_pending());
    EXPECT_FALSE(machine.key_trap_armed());
    machine.arm_key_trap();  // armed again, but nothing is registered any more
    machine.type_key(f1_key);
    EXPECT_EQ(machine.read_key(), f1_key);
    machine.boundary();
    EXPECT_EQ(handler.calls, 0);
}

TEST_F(MachineTest, WithoutAHandlerAttentionStaysUntilTaken) {
    machine.set_attention_handler(nullptr);
    machine.request_quit();
    machine.boundary();  // nobody to tell: nothing happens, nothing is cleared
    EXPECT_TRUE(machine.quit_requested());
    machine.set_attention_handler(&handler);
    machine.boundary();
    EXPECT_EQ(handler.calls, 1);
}

TEST_F(MachineTest, SixteenthKeyIsDropped) {
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(machine.type_key(character_keystroke('a')));
    EXPECT_FALSE(machine.type_key(character_keystroke('b')));
    // Discarding drops all fifteen buffered keys in one call.
    machine.discard_keys();
    EXPECT_FALSE(machine.key_waiting());
}

TEST_F(MachineTest, ReadKeyDoesNotWaitAndCostsOneRead) {
    EXPECT_FALSE(machine.read_key());
    // The buffer was empty, so a read that finds nothing still costs one key read.
    EXPECT_EQ(machine.now_ns(), machine.costs().key_read_ns);
    machine.type_key(character_keystroke('q'));
    EXPECT_EQ(machine.read_key(), character_keystroke('q'));
    EXPECT_EQ(host.idles, 0);
}

TEST_F(MachineTest, WaitKeyLetsTheHostTypeAndCountsTheWaits) {
    // The host holds two keys for the four waits below. The first wait is met from the buffer, the
    // next two by the host, and the fourth finds nothing left and ends through the quit request
    // with an empty keystroke.
    host.keys_for_waits = {character_keystroke('y'), character_keystroke('n')};
    machine.type_key(character_keystroke('k'));
    EXPECT_EQ(machine.wait_key(), character_keystroke('k'));  // buffered: no idling
    EXPECT_EQ(host.idles, 0);
    EXPECT_EQ(machine.wait_key(), character_keystroke('y'));
    EXPECT_EQ(machine.wait_key(), character_keystroke('n'));
    EXPECT_EQ(host.idles, 2);
    EXPECT_EQ(machine.wait_key(), (Keystroke{0, 0}));  // out of keys: the host asks to quit
    EXPECT_TRUE(machine.quit_requested());
    // The count given to the host is a running number that starts at 1 and includes the wait met
    // from the buffer.
    EXPECT_EQ(host.waits, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(machine.key_waits(), 4);
    // Every wait spends one key read; each idle a refresh period.
    EXPECT_EQ(machine.now_ns(), 4 * machine.costs().key_read_ns + 3 * Machine::refresh_period_ns);
}

TEST_F(MachineTest, RefreshOnceForEveryTickPassedAndThenTheNextTickAfterNow) {
    constexpr std::int64_t period = Machine::refresh_period_ns;
    // Each pair is the time to spend and the total of refreshes expected after it. The third step
    // ends at 6.5 periods, having passed ticks 2 to 6 in one go, yet adds a single refresh. The
    // next tick is then 7 periods: one nanosecond short of it adds nothing, and the last
    // nanosecond brings the third refresh. The two halves make a whole period only while the
    // period is an even number.
    const std::pair<std::int64_t, int> steps[] = {
        {period - 1, 0}, {1, 1}, {5 * period + period / 2, 2}, {period / 2 - 1, 2}, {1, 3}};
    for (const auto& [ns, refreshes] : steps) {
        machine.spend(ns);
        EXPECT_EQ(host.refreshes, refreshes) << "at " << machine.now_ns();
    }
}

// A loop of passes made one at a time, as the program makes them, against the same passes
// skipped: every refresh at the same moment, the same end, the attention at the same pass.
struct PassesCase {
    const char* what;
    std::int64_t start_ns;  // spent before the loop
    std::int64_t pass_ns;
    std::int64_t moment_ns;  // from the start
    int quit_at_refresh;     // the refresh (1, 2, ...) that requests a quit, or 0
};

class RefreshLog : public testing::TestHost {
  public:
    std::vector<std::int64_t> at_ns;
    int quit_at = 0;
    // Requesting the quit from inside a refresh raises the attention in the middle of a pass, so
    // it has to wait for the boundary that follows.
    void refresh(Machine& machine) override {
        at_ns.push_back(machine.now_ns());
        if (static_cast<int>(at_ns.size()) == quit_at) machine.request_quit();
    }
};

class NoteHandler : public AttentionHandler {
  public:
    std::vector<std::int64_t> at_ns;
    void attend(Machine& machine) override { at_ns.push_back(machine.now_ns()); }
};

struct PassRun {
    std::vector<std::int64_t> refreshes, attended;
    std::int64_t end_ns;
};

// Runs one case either way on a fresh machine and returns when refreshes came, when the handler
// was called and when the loop ended. Both ways close with a boundary unless the handler has
// already been called, so the results can be compared field by field.
PassRun run_passes(const PassesCase& c, bool skipped) {
    RefreshLog host;
    host.quit_at = c.quit_at_refresh;
    Machine machine{MachineConfig{}, host};
    NoteHandler handler;
    machine.set_attention_handler(&handler);
    machine.spend(c.start_ns);
    // The case gives the moment relative to the loop's start, while the machine's clock counts
    // from zero, so the start is added.
    const std::int64_t moment = c.start_ns + c.moment_ns;
    if (skipped) {
        machine.skip_passes_before(moment, c.pass_ns);
        machine.boundary();  // the boundary of the loop's next pass
    } else {
        // The comparison is strict, so a pass that would end exactly on the moment isn't made.
        // With passes of 200,000 ns and a moment of 400,000,000 the loop makes 1,999 passes and
        // ends at 399,800,000. With a moment of 150,000 it makes none.
        while (machine.now_ns() + c.pass_ns < moment) {
            machine.boundary();
            // Leaving before the spend keeps the clock at the boundary where the attention was
            // seen, which is where the skip must stop too.
            if (!handler.at_ns.empty()) break;
            machine.spend(c.pass_ns);
        }
        // After a break the attention is already on record, and another boundary could note it
        // twice.
        if (handler.at_ns.empty()) machine.boundary();
    }
    return {host.at_ns, handler.at_ns, machine.now_ns()};
}

TEST(MachinePasses, SkippedPassesPassEveryRefreshWhereThePassesOneByOneWould) {
    constexpr std::int64_t period = Machine::refresh_period_ns;
    const PassesCase cases[] = {
        {"clock reads over a second", 0, 200'000, 1'000'000'000, 0},
        {"from a moment between refreshes", 123'457, 200'000, 1'300'000'001, 0},
        {"the moment a whole number of passes away", 0, 200'000, 400'000'000, 0},
        {"passes longer than a refresh period", 5, period + period / 3, 2'000'000'000, 0},
        {"one-nanosecond passes", 7, 1, 3 * period + 11, 0},
        {"the moment within one pass", 0, 200'000, 150'000, 0},
        {"the moment now", 0, 200'000, 0, 0},
        {"a quit at the third refresh", 1'000, 200'000, 1'000'000'000, 3},
        {"a quit at the first refresh, long passes", 0, 2 * period, 1'000'000'000, 1},
    };
    for (const PassesCase& c : cases) {
        const PassRun one_by_one = run_passes(c, false);
        const PassRun skipped = run_passes(c, true);
        EXPECT_EQ(skipped.refreshes, one_by_one.refreshes) << c.what;
        EXPECT_EQ(skipped.attended, one_by_one.attended) << c.what;
        EXPECT_EQ(skipped.end_ns, one_by_one.end_ns) << c.what;
        // Comparing two empty lists would also succeed, so this makes sure that the quit cases
        // really reached the handler and the others did not.
        EXPECT_EQ(skipped.attended.empty(), c.quit_at_refresh == 0) << c.what;
    }
}

TEST(MachinePasses, APendingAttentionStopsTheSkipBeforeAnyPass) {
    testing::TestHost host;
    Machine machine{MachineConfig{}, host};
    machine.request_quit();
    // The quit was pending before the skip, so not even the first pass may be spent and the clock
    // stays at 0.
    machine.skip_passes_before(1'000'000'000, 200'000);
    EXPECT_EQ(machine.now_ns(), 0);
}

TEST(OperationCosts, ScaledCostsDivideEveryCostAndKeepOneNanosecond) {
    const OperationCosts base;
    const OperationCosts same = scaled_costs(1.0);
    const OperationCosts twice = scaled_costs(2.0);
    // With so large a factor the division would bring the costs down to 0 and operations would
    // take no time; the floor of 1 ns keeps the clock moving.
    const OperationCosts huge = scaled_costs(1e15);
    EXPECT_EQ(same.copy_page_ns, base.copy_page_ns);
    EXPECT_EQ(twice.copy_page_ns, base.copy_page_ns / 2);
    EXPECT_EQ(twice.pixel_ns, base.pixel_ns / 2);
    EXPECT_EQ(twice.step_ns, base.step_ns / 2);
    EXPECT_EQ(scaled_costs(0.5).key_read_ns, base.key_read_ns * 2);
    for (std::int64_t cost : {huge.copy_page_ns, huge.box_pixel_ns, huge.step_ns,
                              huge.plane_byte_ns, huge.clock_read_ns, huge.glyph_ns})
        EXPECT_EQ(cost, 1);
}

TEST(MachineConfig, SpeedScalesTheMachinesCosts) {
    testing::TestHost host;
    Machine machine{MachineConfig{{}, std::nullopt, 4.0}, host};
    EXPECT_EQ(machine.costs().copy_page_ns, OperationCosts{}.copy_page_ns / 4);
}

TEST(MachineClock, ReadsTheConfiguredStartThenRunsOnEmulatedTime) {
    testing::TestHost host;
    Machine machine{MachineConfig{{}, TimeOfDay{8, 0, 0, 0}, 1.0}, host};
    machine.spend(3'000'000'000);
    // The three seconds spent before the first reading don't count: the configured start is the
    // time at that reading. From there 1.25 s gives 8:00:01 and 25 hundredths.
    EXPECT_EQ(machine.time_of_day(), (TimeOfDay{8, 0, 0, 0}));
    machine.spend(1'250'000'000);
    EXPECT_EQ(machine.time_of_day(), (TimeOfDay{8, 0, 1, 25}));
}

// Without a start the clock asks the host's wall clock once, at its first reading, and runs on
// emulated time from there.
TEST(MachineClock, WithoutAStartItBeginsAtTheHostsWallClockAtTheFirstReading) {
    struct CountingHost : testing::TestHost {
        int asked = 0;
        TimeOfDay wall_clock() override {
            ++asked;
            return TimeOfDay{21, 30, 0, 0};
        }
    } host;
    Machine machine{MachineConfig{}, host};
    machine.spend(5'000'000'000);
    // Spending time alone doesn't ask the host; the first time_of_day() does.
    EXPECT_EQ(host.asked, 0);
    EXPECT_EQ(machine.time_of_day(), (TimeOfDay{21, 30, 0, 0}));
    machine.spend(2'000'000'000);
    EXPECT_EQ(machine.time_of_day(), (TimeOfDay{21, 30, 2, 0}));
    EXPECT_EQ(host.asked, 1);
}

}  // namespace
}  // namespace velvetreel::pc
