// The candle: its flame, its slow burn-down and the flicker of the room light.
#pragma once

#include "flow/program.hpp"

namespace velvetreel::scene {

void burn_down_step(flow::Program& program);
void flicker_step(flow::Program& program);
void draw_flame(flow::Program& program);
// The next attribute of the flame colour list, restarting at its end mark.
int next_flame_colour(flow::Program& program);
// Fills the flame box (146, 71)-(170, candle_top + 1) with attribute 0.
void clear_flame_box(flow::Program& program);

}  // namespace velvetreel::scene
