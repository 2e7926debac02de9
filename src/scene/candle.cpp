#include "scene/candle.hpp"

namespace velvetreel::scene {
void burn_down_step(flow::Program&) {}
void flicker_step(flow::Program&) {}
void draw_flame(flow::Program&) {}
int next_flame_colour(flow::Program&) { return 15; }
void clear_flame_box(flow::Program&) {}
}  // namespace velvetreel::scene
