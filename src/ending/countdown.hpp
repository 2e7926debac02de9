// The ending countdown: the full frames between Esc and the blow-out.
#pragma once

#include "program/program.hpp"

namespace velvetreel::ending {

// The ending's count at which the blow-out takes over.
inline constexpr int blow_out_count = 30;

// One countdown full frame, in place of the keyboard commands: the performer at rest, the
// banner and singing from count 5, singing stopped at 15, each waiting key read and thrown
// away. True at count 30, where no key is read and the blow-out takes over.
bool ending_countdown_step(program::Program& program);

}  // namespace velvetreel::ending
