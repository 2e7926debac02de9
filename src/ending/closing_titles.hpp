// The closing titles: the closing figure, the zoom-out wipe and the title card.
#pragma once

#include <string_view>

#include "program/program.hpp"

namespace velvetreel::ending {

// Column round(20 - length / 2), halves to even.
int centred_column(int length);
// Moves to the centred column of the current row and prints `text` without a line end.
void print_centred(program::Program& program, std::string_view text);

// Ends in the quick exit; never returns.
[[noreturn]] void play_closing_titles(program::Program& program);

}  // namespace velvetreel::ending
