// The speed argument and the delay copies it asks for.
#include <gtest/gtest.h>

#include <ostream>

#include "flow/speed_argument.hpp"
#include "support/show_fixture.hpp"

namespace velvetreel::flow {
namespace {

struct SpeedCase {
    const char* tail;
    int frame_delay;
    friend std::ostream& operator<<(std::ostream& out, const SpeedCase& c) {
        return out << '"' << c.tail << "\" -> " << c.frame_delay;
    }
};

class ParseSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(ParseSpeed, ReadsTheFirstTwoCharactersAsANumberMinusOne) {
    EXPECT_EQ(parse_speed_argument(GetParam().tail), GetParam().frame_delay);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tails, ParseSpeed, ::testing::Values(
    SpeedCase{"12", 11}, SpeedCase{"123", 11}, SpeedCase{"7", 6}, SpeedCase{"0", -1},
    SpeedCase{"/5", -1}, SpeedCase{"-3", -4}, SpeedCase{".5", 0}, SpeedCase{"", -1},
    SpeedCase{"   12", 11},   // leading spaces are dropped before the two are taken
    SpeedCase{"X7", -1}, SpeedCase{"x7", -1}, SpeedCase{"1", 0}, SpeedCase{"+8", 7},
    SpeedCase{"\t5", 4},      // a tab is not dropped, but the number reader skips it
    SpeedCase{"5 ", 4}, SpeedCase{"9x", 8}, SpeedCase{"1.5", 0}, SpeedCase{"-", -1},
    SpeedCase{"  ", -1}, SpeedCase{"2.", 1}, SpeedCase{"99", 98}));
// clang-format on

// What the reader reads and what it never looks at, so that the host can say so.
TEST(CommandTailReading, TheTwoCharactersReadAndTheRest) {
    struct Case {
        const char* tail;
        const char* read;
        const char* unread;
    };
    for (const Case c :
         {Case{"", "", ""}, Case{"12", "12", ""}, Case{"   7  ", "7", ""}, Case{"123", "12", "3"},
          Case{" 3 fast", "3", "fast"}, Case{"-3 --shot 10=neg.png", "-3", "--shot 10=neg.png"},
          Case{"1.5", "1.", "5"}, Case{"\t5 x", "\t5", "x"}}) {
        SCOPED_TRACE(c.tail);
        const CommandTailReading parts = read_parts(c.tail);
        EXPECT_EQ(parts.read, c.read);
        EXPECT_EQ(parts.unread, c.unread);
    }
}

TEST(ReadSpeedArgument, SetsFrameDelayFromTheCommandTail) {
    testing::Show show(1.0, " 3 fast");
    read_speed_argument(show.program);
    EXPECT_EQ(show.program.state.frame_delay, 2);
}

TEST(ReadSpeedArgument, AnEmptyTailLeavesFrameDelayAlone) {
    testing::Show show(1.0, "   ");
    read_speed_argument(show.program);
    EXPECT_EQ(show.program.state.frame_delay, -1);
}

// The emulated time frame 1 takes, with the given tail read as the speed argument.
std::int64_t first_frame_ns(const char* tail) {
    testing::Show show(1.0, tail);
    read_speed_argument(show.program);
    std::int64_t started = 0, finished = 0;
    show.host.on_frame_starting = [&](pc::Machine& machine, int frame) {
        if (frame == 1) started = machine.now_ns();
    };
    show.host.on_frame_finished = [&](pc::Machine& machine, int frame) {
        if (frame == 1) finished = machine.now_ns();
    };
    show.run_frames(1);
    return finished - started;
}

std::int64_t one_copy_ns() {
    testing::Show show;
    const std::int64_t before = show.machine.now_ns();
    show.program.screen.copy_page(0, 7);
    return show.machine.now_ns() - before;
}

struct DelayCase {
    const char* tail;
    int copies;
    friend std::ostream& operator<<(std::ostream& out, const DelayCase& c) {
        return out << '"' << c.tail << "\" -> " << c.copies << " copies";
    }
};

class DelayCopies : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayCopies, EachFrameCopiesPageZeroToPageSevenFrameDelayPlusOneTimes) {
    const std::int64_t extra = first_frame_ns(GetParam().tail) - first_frame_ns("");
    EXPECT_EQ(extra, GetParam().copies * one_copy_ns());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tails, DelayCopies, ::testing::Values(
    DelayCase{"1", 1}, DelayCase{"0", 0}, DelayCase{"-3", 0}, DelayCase{"X7", 0},
    DelayCase{"/5", 0}, DelayCase{"7", 7}, DelayCase{"12", 12}, DelayCase{"123", 12},
    DelayCase{".5", 1}));
// clang-format on

}  // namespace
}  // namespace velvetreel::flow
