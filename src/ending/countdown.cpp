/*
 * Advances the ending by one frame per call, keeping its place in the shared scene state and
 * switching the singing on and off by exact match with fixed counts.
 */
#include "ending/countdown.hpp"

#include "input/commands.hpp"
#include "scene/performer.hpp"

namespace velvetreel::ending {

namespace {
constexpr int banner_count = 5;
constexpr int singing_stops_count = 15;
}  // namespace

bool ending_countdown_step(program::Program& program) {
    program::SceneState& state = program.state;
    program.boundary();
    state.caption_timer = program::caption_rest_time;
    ++state.ending_count;
    // Equality lets this happen once: the fifth call draws the banner and sets singing, and count
    // 15 reverses the singing.
    if (state.ending_count == banner_count) {
        scene::put_at_place(program, display::Sprite::banner);
        state.singing = 1;
    }
    scene::put_at_place(program, display::Sprite::mouth_rest);
    scene::put_at_place(program, display::Sprite::hands_1);
    scene::put_at_place(program, display::Sprite::eyes_open);
    program.boundary();
    if (state.ending_count == singing_stops_count)
        state.singing = -1;
    else if (state.ending_count == blow_out_count)
        return true;
    input::read_command_key(program);
    return false;
}

}  // namespace velvetreel::ending
