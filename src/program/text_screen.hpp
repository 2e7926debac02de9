// The 80 x 25 text mode of the notice and the exits: colours, cursor, printing and scrolling.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/machine.hpp"

namespace velvetreel::program {

// Rows 1-24 form the text window that line ends scroll; row 25 is never scrolled. The cursor
// column may reach 81 (the last character filled column 80): the next printable character first
// makes a line end. Every operation checks the step boundary first and spends its cost.
class TextScreen {
  public:
    explicit TextScreen(pc::Machine& machine) : machine_(machine) {}

    // Foreground 0-15; background 0-7 and border 0-15 kept when absent.
    void set_colours(int foreground, std::optional<int> background = std::nullopt,
                     std::optional<int> border = std::nullopt);
    void set_width(int columns);  // the program always asks for 80
    // Every cell blank in the background colour; the cursor to row 1, column 1.
    void clear();
    // Row 1-25, column 1-80; absent ones keep the current; `shown` makes the cursor visible
    // (once shown it stays shown).
    void move_cursor(std::optional<int> row, std::optional<int> column, bool shown = false);
    // Carriage returns (13) are line ends; other bytes are printed.
    void print(std::string_view text, bool line_end);
    void beep();

    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }  // 1-81
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    bool cursor_shown() const { return shown_; }

  private:
    void line_end();
    void sync_cursor();
    std::uint8_t colour_byte() const;  // foreground in bits 0-3, background in bits 4-6

    pc::Machine& machine_;
    int foreground_ = 7;
    int background_ = 0;
    int row_ = 1;
    int column_ = 1;
    bool shown_ = false;
};

}  // namespace velvetreel::program
