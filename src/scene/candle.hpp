// The candle: its flame, its slow burn-down and the flicker of the room light.
#pragma once

#include "program/program.hpp"

namespace velvetreel::scene {

void burn_down_step(program::Program& program);
void flicker_step(program::Program& program);
void draw_flame(program::Program& program);
// One pixel of the flame in the next colour of the list: x = round(spread * r + 147),
// y = round(candle_top - 3 r). The show's flame has spread 1; the blow-out's flare widens it.
void put_flame_pixel(program::Program& program, double spread);
// The next attribute of the flame colour list, restarting at its end mark.
int next_flame_colour(program::Program& program);
// Fills the flame box (146, 71)-(170, candle_top + 1) with attribute 0.
void clear_flame_box(program::Program& program);

}  // namespace velvetreel::scene
