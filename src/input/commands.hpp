// Keyboard commands: the soft keys, the one key read per full frame and its six tests.
#pragma once

#include "program/program.hpp"

namespace velvetreel::input {

// F9 "Z", F10 "X", F7 "C".
void assign_soft_keys(program::Program& program);

// One non-waiting read, upper-cased, into command_key; a key read discards all others waiting.
void read_command_key(program::Program& program);

// The six tests, in order, none skipped: help, Space, Z, X, C, Esc.
void apply_command_key(program::Program& program);

}  // namespace velvetreel::input
