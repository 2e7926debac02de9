// One star at a time twinkles: a white-cyan cross grows over a bright point and shrinks back.
#pragma once

#include "program/program.hpp"

namespace velvetreel::scene {

void twinkle_start(program::Program& program);
void twinkle_step(program::Program& program);

}  // namespace velvetreel::scene
