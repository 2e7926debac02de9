// The 80 x 25 text screen: line ends, the column-81 rule, scrolling of rows 1-24 only, colours.
#include "program/text_screen.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "display/run_time_error.hpp"
#include "support/program_rig.hpp"

namespace velvetreel::program {
namespace {

using testing::ProgramRig;
using testing::row_of;
using testing::snapshot;

// Prints through a TextScreen and then looks at the cursor it reports or at what reached the
// adapter. The table of cases covers where the cursor ends up, and the single tests cover cell
// contents, scrolling, colours and the cost in time. A full row leaves the cursor waiting in
// column 81, and the move to the next row happens only when another character or a line end
// arrives. Row 25 can be written to but never scrolls. Arguments out of range end in a
// RunTimeError.
struct PrintCase {
    const char* name;
    // Printing starts in column 1 of this row.
    int start_row;
    std::string text;
    // Whether print adds a line end after the text. After exactly 80 characters it takes up the
    // waiting move: the cursor goes from row 5 to row 6, not to row 7.
    bool line_end;
    int row, column;  // the cursor afterwards
    friend std::ostream& operator<<(std::ostream& out, const PrintCase& c) { return out << c.name; }
};

class TextScreenPrint : public ::testing::TestWithParam<PrintCase> {};

// With 81 characters from row 5, the first 80 fill the row and leave the cursor in column 81. The
// last one then goes to row 6, column 1, and the cursor ends at column 2.
TEST_P(TextScreenPrint, LeavesTheCursorWhereTheLineEndsSay) {
    const PrintCase& c = GetParam();
    ProgramRig rig;
    auto& text = rig.program.text;
    text.clear();
    text.move_cursor(c.start_row, 1);
    text.print(c.text, c.line_end);
    EXPECT_EQ(text.cursor_row(), c.row);
    EXPECT_EQ(text.cursor_column(), c.column);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TextScreenPrint, ::testing::Values(
    PrintCase{"eighty_then_line_end_on_row_5", 5, std::string(80, 'a'), true, 6, 1},
    PrintCase{"eighty_one_on_row_5", 5, std::string(81, 'a'), false, 6, 2},
    PrintCase{"eighty_without_line_end_waits_in_column_81", 5, std::string(80, 'a'), false, 5, 81},
    PrintCase{"empty_text_with_line_end", 5, "", true, 6, 1},
    PrintCase{"carriage_return_is_a_line_end", 5, "ab\rcd", false, 6, 3},
    PrintCase{"eighty_then_carriage_return_gives_no_blank_row", 5, std::string(80, 'a') + "\r", false, 6, 1},
    PrintCase{"line_end_on_row_24_stays_on_24", 24, "x", true, 24, 1},
    PrintCase{"line_end_on_row_25_comes_up_to_24", 25, "x", true, 24, 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(TextScreen, EightyOneCharactersPutTheLastOnTheNextRow) {
    ProgramRig rig;
    auto& text = rig.program.text;
    text.clear();
    text.move_cursor(5, 1);
    text.print(std::string(80, 'a') + "b", false);
    // The snapshot is taken from the adapter, so it shows what was really written and not just
    // what the TextScreen believes. Its rows count from 0, so row 5 is rows[4].
    const auto shot = snapshot(rig.machine.video());
    EXPECT_EQ(shot.rows[4], std::string(80, 'a'));
    EXPECT_EQ(shot.rows[5], row_of("b"));
    EXPECT_EQ(shot.cursor_row, 6);
    EXPECT_EQ(shot.cursor_column, 2);
}

TEST(TextScreen, LineEndOnRow24ScrollsRows1To24AndLeavesRow25) {
    ProgramRig rig;
    auto& text = rig.program.text;
    text.clear();
    for (int row = 1; row <= 25; ++row) {
        text.move_cursor(row, 1);
        // Each row gets its own number without a line end, so filling rows 24 and 25 scrolls
        // nothing yet.
        text.print("row " + std::to_string(row), false);
    }
    text.move_cursor(24, 1);
    // An empty text with a line end causes exactly one scroll: row 1 now reads "row 2", row 23
    // reads "row 24", and row 24 is blank.
    text.print("", true);
    const auto shot = snapshot(rig.machine.video());
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(shot.rows[static_cast<std::size_t>(row - 1)],
                  row_of("row " + std::to_string(row + 1)));
    EXPECT_EQ(shot.rows[23], row_of(""));
    EXPECT_EQ(shot.rows[24], row_of("row 25"));
}

TEST(TextScreen, LineEndOnRow25ScrollsTheWindowAndKeepsRow25) {
    ProgramRig rig;
    auto& text = rig.program.text;
    text.clear();
    text.move_cursor(1, 1);
    text.print("top", false);
    text.move_cursor(25, 1);
    // The line end scrolls rows 1-24 up by one and brings the cursor to row 24, so "next" lands
    // above "bottom" and not over it.
    text.print("bottom", true);
    text.print("next", false);
    const auto shot = snapshot(rig.machine.video());
    EXPECT_EQ(shot.rows[0], row_of(""));  // "top" scrolled off
    EXPECT_EQ(shot.rows[23], row_of("next"));
    EXPECT_EQ(shot.rows[24], row_of("bottom"));
}

TEST(TextScreen, CellsTakeTheColoursInForceAndClearUsesTheBackground) {
    ProgramRig rig;
    auto& text = rig.program.text;
    // Foreground 14, background 1, border 4. They must be set before clear, which fills the screen
    // with the colours in force.
    text.set_colours(14, 1, 4);
    text.clear();
    text.print("A", false);
    text.set_colours(10);  // the background stays
    text.print("B", false);
    const auto& video = rig.machine.video();
    // The attribute is background times 16 plus foreground: 1 and 14 give 0x1E, and 1 and 10 give
    // 0x1A.
    EXPECT_EQ(video.cell(1, 1), (pc::TextCell{'A', 0x1E}));
    EXPECT_EQ(video.cell(1, 2), (pc::TextCell{'B', 0x1A}));
    // The last cell shows that clear reaches row 25 as well, although scrolling does not.
    EXPECT_EQ(video.cell(25, 80), (pc::TextCell{' ', 0x1E}));
    // The later call with only a foreground leaves the border alone too.
    EXPECT_EQ(video.border_colour(), 4);
}

TEST(TextScreen, CursorIsShownFromTheFirstMoveThatAsksAndMirroredInTheAdapter) {
    ProgramRig rig;
    auto& text = rig.program.text;
    text.clear();
    // An empty argument keeps the present value, here the column 1 that clear left.
    text.move_cursor(24, std::nullopt);
    EXPECT_FALSE(rig.machine.video().cursor_shown());
    EXPECT_EQ(text.cursor_column(), 1);
    // Changes only whether the cursor is shown; the position stays.
    text.move_cursor(std::nullopt, std::nullopt, true);
    text.print(std::string(79, '.'), false);
    text.move_cursor(3, 7);  // a later move without asking keeps it shown
    EXPECT_TRUE(rig.machine.video().cursor_shown());
    EXPECT_EQ(rig.machine.video().cursor_row(), 3);
    EXPECT_EQ(rig.machine.video().cursor_column(), 7);
}

struct BadCall {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*call)(TextScreen&);
    friend std::ostream& operator<<(std::ostream& out, const BadCall& c) { return out << c.name; }
};

// Most cases go one past a limit: row 25, column 80, foreground and border 15, background 7.
// Column 81 is refused here although printing can leave the cursor there.
class TextScreenFails : public ::testing::TestWithParam<BadCall> {};

TEST_P(TextScreenFails, WithIllegalFunctionCall) {
    ProgramRig rig;
    try {
        GetParam().call(rig.program.text);
        // Reached only if the bad value was accepted.
        FAIL() << "no fault";
    } catch (const display::RunTimeError& error) {
        EXPECT_EQ(error.code, display::ErrorCode::illegal_function_call);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TextScreenFails, ::testing::Values(
    BadCall{"row_26", [](TextScreen& t) { t.move_cursor(26, 1); }},
    BadCall{"row_0", [](TextScreen& t) { t.move_cursor(0, 1); }},
    BadCall{"column_81", [](TextScreen& t) { t.move_cursor(1, 81); }},
    BadCall{"foreground_16", [](TextScreen& t) { t.set_colours(16); }},
    BadCall{"background_8", [](TextScreen& t) { t.set_colours(7, 8); }},
    BadCall{"border_16", [](TextScreen& t) { t.set_colours(7, 0, 16); }}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(TextScreen, PrintingSpendsTheCostOfEachCharacter) {
    ProgramRig rig;
    auto& text = rig.program.text;
    text.clear();
    // Read after clear, so that whatever time clearing takes is not counted.
    const std::int64_t before = rig.machine.now_ns();
    text.print(std::string(40, 'x'), false);
    // Forty characters fit on the row, so no wrap or scroll is involved and the difference must be
    // exact.
    EXPECT_EQ(rig.machine.now_ns() - before, 40 * rig.machine.costs().text_character_ns);
}

TEST(TextScreen, BeepSoundsTheBellOnce) {
    ProgramRig rig;
    // The bell goes through the machine to the rig's host, which counts it.
    rig.program.text.beep();
    EXPECT_EQ(rig.host.beeps, 1);
}

}  // namespace
}  // namespace velvetreel::program
