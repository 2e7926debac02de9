// The program's one argument: the delay page copies per frame, read from the command tail.
#pragma once

#include <cstdint>
#include <string_view>

#include "program/program.hpp"

namespace velvetreel::flow {

// The delay copies per frame minus 1 that a command tail asks for (-1 when empty).
std::int16_t parse_speed_argument(std::string_view command_tail);

// The command tail as the speed reader takes it: the two characters it reads the number from
// (after the leading spaces), and the rest, which it never looks at, without its outer spaces.
struct CommandTailReading {
    std::string_view read;
    std::string_view unread;
};
CommandTailReading read_parts(std::string_view command_tail);

// Sets frame_delay from the program's command tail.
void read_speed_argument(program::Program& program);

}  // namespace velvetreel::flow
