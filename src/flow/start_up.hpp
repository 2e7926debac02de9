// The start-up sequence: from the first step to the exit, each part called in its order.
#pragma once

#include "pc/machine.hpp"
#include "program/program.hpp"

namespace velvetreel::flow {

// Runs the program from its first step to its exit; returns the exit status.
int run_program(pc::Machine& machine, const program::ProgramConfig& config);
// The same over a program made by the caller, which can look at its state afterwards.
int run_program(program::Program& program);

}  // namespace velvetreel::flow
