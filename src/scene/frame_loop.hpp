// The frame loop: two short frames and one full frame, paced by page copies.
#pragma once

#include "program/program.hpp"

namespace velvetreel::scene {

// What a full frame runs in place of the keyboard commands once Esc has set the ending
// countdown going; true when the countdown hands over to the blow-out.
using CountdownStep = bool (*)(program::Program& program);

// Runs frames until the ending countdown hands over; the caller then plays the ending.
void run_frame_loop(program::Program& program, CountdownStep ending_countdown_step);

}  // namespace velvetreel::scene
