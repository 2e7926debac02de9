/*
 * Prints a fixed table of lines over the top text rows, blocks until Enter, then blanks those
 * rows. What the rows held before is not saved, so redrawing it is left to others.
 */
#include "input/help_box.hpp"

#include <array>
#include <string_view>

namespace velvetreel::input {

namespace {

constexpr std::uint8_t enter = 13;

struct HelpLine {
    int row;
    int colour;
    std::string_view text;
};

// clang-format off
constexpr std::array<HelpLine, 5> help_lines = {{
    {1, 15, "VELVETREEL HELP            [press ENTER]"},
    {3,  7, "F1 Quick DOS exit     F7 Hold long note"},
    {4,  7, "F9 Toggle singing    F10 Toggle playing"},
    {5,  7, " ? This menu         ESC End the session"},
    {7,  3, "(c) 2026 the velvetreel contributors"},
}};
// clang-format on

constexpr int first_row = 1;
// Has to match the last row used in help_lines, or the clearing at the end misses part of the box.
constexpr int last_row = 7;
constexpr std::string_view blank_row = "                                        ";  // 40 spaces

}  // namespace

std::string_view help_credit_line() {
    return help_lines.back().text;
}

void show_help_box(program::Program& program) {
    auto& screen = program.screen;
    // No line has colour -1, so the first always sets its own. The colours 15, 7, 7, 7, 3 then
    // take three calls, not five.
    int colour = -1;
    for (const auto& line : help_lines) {
        if (line.colour != colour) {
            colour = line.colour;
            screen.set_text_colour(colour);
        }
        screen.move_text_cursor(line.row, 1);
        screen.print_text(line.text, true);
    }
    // Only Enter closes the box; every other character is read and thrown away.
    std::uint8_t c = 0;
    do {
        c = program.keys.wait_key();
        program.command_key = display::KeyBytes::character(c);
    } while (c != enter);
    // Rows 2 and 6 are blanked as well, though the box prints nothing on them.
    for (int row = first_row; row <= last_row; ++row) {
        screen.move_text_cursor(row, 1);
        screen.print_text(blank_row, false);
    }
}

}  // namespace velvetreel::input
