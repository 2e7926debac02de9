/*
 * Writes characters and attributes into the machine's text cells and keeps the colours and cursor
 * position that later writes use. Each public operation calls boundary() before anything else.
 * Apart from printing, which pays per character, each then spends its cost and checks its
 * arguments, so a refused call has used its time but changed no colour or cursor state. Printing
 * and clearing leave the hardware cursor in step with the row and column held here.
 */
#include "program/text_screen.hpp"

#include <algorithm>

#include "display/run_time_error.hpp"

namespace velvetreel::program {

namespace {

constexpr int text_window_bottom = 24;

[[noreturn]] void illegal_function_call(const char* what) {
    throw display::RunTimeError{display::ErrorCode::illegal_function_call, what};
}

}  // namespace

void TextScreen::set_colours(int foreground, std::optional<int> background,
                             std::optional<int> border) {
    machine_.boundary();
    machine_.spend(machine_.costs().step_ns);
    // The three checks come before the first assignment, so one bad value leaves the foreground,
    // background and border as they were.
    if (foreground < 0 || foreground > 15) illegal_function_call("foreground colour out of range");
    if (background && (*background < 0 || *background > 7))
        illegal_function_call("background colour out of range");
    if (border && (*border < 0 || *border > 15))
        illegal_function_call("border colour out of range");
    foreground_ = foreground;
    if (background) background_ = *background;
    if (border) machine_.video().set_border_colour(*border);
}

void TextScreen::set_width(int columns) {
    machine_.boundary();
    machine_.spend(machine_.costs().step_ns);
    if (columns != pc::text_columns) illegal_function_call("only the 80-column width is offered");
}

void TextScreen::clear() {
    machine_.boundary();
    machine_.spend(machine_.costs().text_clear_ns);
    // The blank carries the current colours, so set_colours must come first if the cleared screen
    // is to show a new background.
    const pc::TextCell blank{' ', colour_byte()};
    for (auto& cell : machine_.video().text_cells())
        cell = blank;
    row_ = 1;
    column_ = 1;
    sync_cursor();
    machine_.video().touch();
}

void TextScreen::move_cursor(std::optional<int> row, std::optional<int> column, bool shown) {
    machine_.boundary();
    machine_.spend(machine_.costs().step_ns);
    if (row && (*row < 1 || *row > pc::text_rows)) illegal_function_call("cursor row out of range");
    if (column && (*column < 1 || *column > pc::text_columns))
        illegal_function_call("cursor column out of range");
    if (row) row_ = *row;
    if (column) column_ = *column;
    // A false `shown` changes nothing: it does not hide a cursor that is already visible.
    if (shown) shown_ = true;
    sync_cursor();
}

void TextScreen::print(std::string_view text, bool line_end_wanted) {
    machine_.boundary();
    auto& video = machine_.video();
    const std::int64_t character_ns = machine_.costs().text_character_ns;
    for (const char c : text) {
        if (c == '\r') {
            line_end();
        } else {
            // The wrap waits for a character that needs it. Printing exactly 80 characters from
            // column 1 leaves column_ at 81 on the same row, so a following carriage return or
            // wanted line end moves down one row, not two.
            if (column_ > pc::text_columns) line_end();
            video.cell(row_, column_) = {static_cast<std::uint8_t>(c), colour_byte()};
            ++column_;
        }
        sync_cursor();
        video.touch();
        machine_.spend(character_ns);
    }
    if (line_end_wanted) {
        line_end();
        sync_cursor();
        video.touch();
    }
}

void TextScreen::beep() {
    machine_.boundary();
    machine_.spend(machine_.costs().step_ns);
    machine_.beep();
}

void TextScreen::line_end() {
    if (row_ < text_window_bottom) {
        ++row_;
        column_ = 1;
        return;
    }
    // Row 24, or row 25 which first comes up to 24: the text window scrolls, row 25 stays.
    auto& video = machine_.video();
    // Rows are copied from the top down because each one must be read before it is overwritten.
    // Going from row 23 up would spread the old row 24 over the whole window.
    for (int row = 1; row < text_window_bottom; ++row)
        for (int column = 1; column <= pc::text_columns; ++column)
            video.cell(row, column) = video.cell(row + 1, column);
    const pc::TextCell blank{' ', colour_byte()};
    for (int column = 1; column <= pc::text_columns; ++column)
        video.cell(text_window_bottom, column) = blank;
    row_ = text_window_bottom;
    column_ = 1;
}

void TextScreen::sync_cursor() {
    // Column 81 is a pending line end; the hardware cursor stays on the last cell of the row.
    machine_.video().set_cursor(row_, std::min(column_, pc::text_columns), shown_);
}

std::uint8_t TextScreen::colour_byte() const {
    // With foreground 7 and background 1 this gives 7 | 16 = 23. The checks in set_colours keep
    // the two fields from overlapping.
    return static_cast<std::uint8_t>(foreground_ | (background_ << 4));
}

}  // namespace velvetreel::program
