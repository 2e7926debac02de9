/*
 * Sets the starting values; fields toggled by negation start at -1, since negating zero would
 * leave them at zero.
 */
#include "program/scene_state.hpp"

#include "display/scene_layout.hpp"

namespace velvetreel::program {

void set_initial_scene_state(SceneState& state) {
    state.frame_delay = -1;
    state.caption_timer = 0;
    state.ending_count = 0;
    state.foot_state = -1;
    state.candle_top = display::first_candle_top;
    state.singing = -1;
    state.playing = -1;
    state.flicker_count = 0;
}

}  // namespace velvetreel::program
