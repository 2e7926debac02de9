// The frame loop: two short frames and one full frame, paced by page copies.
#pragma once

#include <cstdint>
#include <string_view>

#include "flow/program.hpp"

namespace velvetreel::scene {

// The delay copies per frame minus 1 that a command tail asks for (-1 when empty).
std::int16_t parse_speed_argument(std::string_view command_tail);

// Sets frame_delay from the program's command tail.
void read_speed_argument(flow::Program& program);

// Runs frames until the ending hands over to the blow-out; never returns.
[[noreturn]] void run_frame_loop(flow::Program& program);

// One countdown full frame, in place of the keyboard commands; at count 30 it hands over to
// the blow-out and does not return.
void ending_countdown_step(flow::Program& program);

}  // namespace velvetreel::scene
