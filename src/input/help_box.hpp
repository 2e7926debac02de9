// The help box over the running scene, until Enter.
#pragma once

#include <string_view>

#include "program/program.hpp"

namespace velvetreel::input {

// The commands over the top of the scene until Enter; then text rows 1-7 are blanked, command_key
// holds the Enter (13) and the text colour is left at 3.
void show_help_box(program::Program& program);

// The box's last line, in colour 3 on row 7: who wrote the show (at most 40 characters).
std::string_view help_credit_line();

}  // namespace velvetreel::input
