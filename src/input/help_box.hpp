// The help box over the running scene, until Enter.
#pragma once

#include "flow/program.hpp"

namespace velvetreel::input {

void show_help_box(flow::Program& program);

}  // namespace velvetreel::input
