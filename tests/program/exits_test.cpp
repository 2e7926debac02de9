// The ways out: the quick exit, the display-error screen and the file-error screen.
#include "program/exits.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "flow/start_up.hpp"
#include "support/program_rig.hpp"

namespace velvetreel::program {
namespace {

using flow::run_program;
using testing::ProgramRig;
using testing::row_of;
using testing::TempDir;

// Checks the screen that the ways out leave behind: text mode, 25 blank rows in grey on black
// (0x07) and the cursor at row 1, column 1. The tests reach it through quick_exit, the
// display-error screen and the file-error screen. quick_exit and show_file_error end by throwing
// ProgramEnd with the exit status, while run_program returns that status. The rig's host answers
// each wait with the next scripted key and keeps a snapshot of the screen at that moment, so the
// order of the keys must match the order of the waits.
void expect_quick_exit_screen(const testing::TextSnapshot& shot) {
    for (std::size_t row = 0; row < shot.rows.size(); ++row) {
        EXPECT_EQ(shot.rows[row], row_of("")) << "row " << row + 1;
        for (const auto colours : shot.colours[row])
            ASSERT_EQ(colours, 0x07) << "row " << row + 1;
    }
    EXPECT_EQ(shot.mode, pc::VideoMode::text);
    EXPECT_EQ(shot.cursor_row, 1);
    EXPECT_EQ(shot.cursor_column, 1);
}

TEST(QuickExit, FromTheGraphicsModeLeavesAnEmptyGreyScreen) {
    ProgramRig rig;
    // Yellow on blue text and then a filled graphics page are left behind on purpose, so that a
    // mode, row or colour that is not reset shows in the final check.
    rig.program.text.set_colours(14, 1);
    rig.program.text.print("left behind", true);
    rig.program.screen.set_screen_mode(7, 0, 0);
    rig.program.screen.fill_box(0, 0, 319, 199, 12);
    try {
        quick_exit(rig.program);
        // Reached only if quick_exit comes back; it has to leave by the exception.
        FAIL() << "quick_exit returned";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exit_status, 0);
    }
    expect_quick_exit_screen(testing::snapshot(rig.machine.video()));
    EXPECT_EQ(rig.machine.video().border_colour(), 0);
}

// The display-error screen, row for row (rows not listed are blank).
// clang-format off
const std::vector<std::pair<int, std::string>> display_error_rows = {
    {10, "                        UNRECOVERABLE VIDEO/DISPLAY ERROR!"},
    {12, "                      This program requires a Color Enhanced"},
    {13, "                      Graphics Adapter (EGA), Video Graphics"},
    {14, "                      Array (VGA) or better, with  at  least"},
    {15, "                         256KB of graphics buffer memory."},
    {17, "                         Press any key to return to DOS.."},
};
// clang-format on

struct DisplayCase {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    pc::AdapterKind adapter;
    int memory_kb;
    // Lets a failure message show the case's name instead of its raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const DisplayCase& c) {
        return out << c.name;
    }
};

class DisplayError : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayError, ShowsTheExplanationBeepsOnceWaitsAndLeaves) {
    TempDir data;
    testing::write_blank_picture(data.path);
    program::ProgramConfig config;
    config.data_directories = {data.path};
    ProgramRig rig(testing::machine_config(GetParam().adapter, GetParam().memory_kb), config);
    // Enter answers the notice and 'q' answers the error screen.
    rig.host.keys_for_waits = {testing::enter_key(), testing::typed('q')};

    EXPECT_EQ(run_program(rig.program), 0);
    EXPECT_EQ(rig.host.exit_status, 0);
    // An empty queue shows that both waits really took a key.
    EXPECT_TRUE(rig.host.keys_for_waits.empty());
    // The refusal has to come before any switch to graphics.
    EXPECT_FALSE(rig.host.graphics_ever_shown);
    EXPECT_EQ(rig.host.beeps, 1);
    // ASSERT, because the lines below index the second snapshot.
    ASSERT_EQ(rig.host.at_waits.size(), 2u);   // the notice, then this screen
    EXPECT_EQ(rig.host.beeps_at_waits[1], 1);  // the beep comes before the wait

    const auto& shot = rig.host.at_waits[1];
    // Start from 25 blank rows and fill in the listed ones, so stray text on any other row fails
    // too. Screen row 10 is index 9.
    std::vector<std::string> expected(25, row_of(""));
    for (const auto& [row, text] : display_error_rows)
        expected[static_cast<std::size_t>(row - 1)] = row_of(text);
    for (std::size_t row = 0; row < 25; ++row)
        EXPECT_EQ(shot.rows[row], expected[row]) << "row " << row + 1;
    // Index 30 is column 31, which lies within the text on each row asked about, so one cell
    // stands for the row's colour.
    const auto colour_of_row = [&](int row) {
        return shot.colours[static_cast<std::size_t>(row - 1)][30];
    };
    // The heading and the prompt are bright white (0x0F), the explanation between them grey
    // (0x07).
    EXPECT_EQ(colour_of_row(10), 0x0F);
    for (int row = 12; row <= 15; ++row)
        EXPECT_EQ(colour_of_row(row), 0x07) << "row " << row;
    EXPECT_EQ(colour_of_row(17), 0x0F);
    // The cursor waits one row below the prompt, near the middle of its text.
    EXPECT_EQ(shot.cursor_row, 18);
    EXPECT_EQ(shot.cursor_column, 41);
    EXPECT_TRUE(shot.cursor_shown);

    expect_quick_exit_screen(rig.host.at_end);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DisplayError, ::testing::Values(
    DisplayCase{"vga_with_128_kb", pc::AdapterKind::vga, 128},
    DisplayCase{"vga_with_192_kb", pc::AdapterKind::vga, 192},
    DisplayCase{"cga", pc::AdapterKind::cga, 256},
    DisplayCase{"mda", pc::AdapterKind::mda, 256}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(DisplayErrorKeys, KeysTypedBeforeThePromptDoNotCount) {
    ProgramRig rig(testing::machine_config(pc::AdapterKind::vga, 128));
    rig.host.keys_for_waits = {testing::enter_key(), testing::typed('q')};
    // A key typed as the bell sounds, before the discard.
    rig.host.on_beep = [](pc::Machine& machine) { machine.type_key(testing::typed('k')); };
    // If the 'k' typed during the bell were taken for the answer, the screen would leave at once
    // and 'q' would stay in the queue.
    EXPECT_EQ(run_program(rig.program), 0);
    EXPECT_TRUE(rig.host.keys_for_waits.empty());  // the wait needed the 'q'
}

TEST(FileError, NamesTheFileSaysWhatIsWrongAndLeavesWithStatus1) {
    ProgramRig rig;
    // Starting in graphics mode makes the text mode seen at the wait a real change.
    rig.program.screen.set_screen_mode(7, 0, 0);
    rig.host.keys_for_waits = {testing::typed('q')};
    rig.program.config.data_directories = {"pictures", ".", "/usr/share/velvetreel"};
    try {
        show_file_error(rig.program, "pictures", "TAMVOREL.GRN", "not found");
        FAIL() << "show_file_error returned";
    } catch (const ProgramEnd& end) {
        // Status 1 tells a file error from the quick exit and the display error, which both leave
        // with 0.
        EXPECT_EQ(end.exit_status, 1);
    }
    // The line goes to the host's error stream, never to the console itself.
    EXPECT_EQ(rig.host.error_lines,
              std::vector<std::string>{"pictures/TAMVOREL.GRN: not found; looked for in: "
                                       "pictures, ., /usr/share/velvetreel"});

    ASSERT_EQ(rig.host.at_waits.size(), 1u);
    const auto& shot = rig.host.at_waits[0];
    EXPECT_EQ(shot.mode, pc::VideoMode::text);
    // The rows are joined so that these searches do not depend on the row where each phrase
    // stands.
    std::string all;
    for (const auto& row : shot.rows)
        all += row;
    EXPECT_NE(all.find("TAMVOREL.GRN"), std::string::npos);
    EXPECT_NE(all.find("not found"), std::string::npos);
    EXPECT_NE(all.find("Press any key"), std::string::npos);
    // Every place, in order, one a row under the first.
    const std::string indent(22, ' ');
    // The indent of 22, the 15 characters of "Looked for in: " and the 8 of "pictures" make 45, so
    // 35 blanks fill the row to 80.
    EXPECT_EQ(shot.rows[13], (indent + "Looked for in: pictures").append(80 - 45, ' '));
    // Later places line up under the first at column 38, so one character ends at 38, and the 21
    // of the last place end at 58.
    EXPECT_EQ(shot.rows[14].substr(0, 38), indent + "               .");
    EXPECT_EQ(shot.rows[15].substr(0, 58), indent + "               /usr/share/velvetreel");
    // Unlike the display error, a file error makes no sound.
    EXPECT_EQ(rig.host.beeps, 0);
    expect_quick_exit_screen(testing::snapshot(rig.machine.video()));
}

// More places than the screen has rows for: seven, then how many more; a place too long for
// its row keeps its right end.
TEST(FileError, ShowsSevenPlacesThenHowManyMoreAndCutsALongPlaceFromTheLeft) {
    ProgramRig rig;
    rig.host.keys_for_waits = {testing::typed('q')};
    // Eleven places: seven get a row and the eighth row counts the other four. Places start after
    // 37 columns, which leaves 43. The third has 65 characters, so it is cut to three dots and its
    // last 40.
    rig.program.config.data_directories = {
        "one",   "two",   "/srv/pictures/velvetreel/the/scene/for/every/machine/in/the/house",
        "four",  "five",  "six",
        "seven", "eight", "nine",
        "ten",   "eleven"};
    EXPECT_THROW(show_file_error(rig.program, "one", "TAMVOREL.BLU", "not found"), ProgramEnd);
    ASSERT_EQ(rig.host.at_waits.size(), 1u);
    const auto& shot = rig.host.at_waits[0];
    // clang-format off
    const char* const expected_rows[] = {
        "                      Looked for in: one",
        "                                     two",
        "                                     ...the/scene/for/every/machine/in/the/house",
        "                                     four",
        "                                     five",
        "                                     six",
        "                                     seven",
        "                                     and 4 more places",
        "",
        "                         Press any key to return to DOS..",
    };
    // clang-format on
    for (std::size_t i = 0; i < std::size(expected_rows); ++i)
        EXPECT_EQ(shot.rows[13 + i], row_of(expected_rows[i])) << "row " << 14 + i;
    // The host's line names every place.
    ASSERT_EQ(rig.host.error_lines.size(), 1u);
    // The shortening is for the screen alone; the error line still ends with places that the
    // screen only counted.
    EXPECT_TRUE(rig.host.error_lines[0].ends_with(", nine, ten, eleven"))
        << rig.host.error_lines[0];
}

}  // namespace
}  // namespace velvetreel::program
