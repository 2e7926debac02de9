// One star at a time twinkles: a white-cyan cross grows over a bright point and shrinks back.
#pragma once

#include "flow/program.hpp"

namespace velvetreel::scene {

void twinkle_start(flow::Program& program);
void twinkle_step(flow::Program& program);

}  // namespace velvetreel::scene
