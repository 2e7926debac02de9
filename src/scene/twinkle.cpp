/*
 * Animates a single twinkle held in the shared state. A start picks a random point, saves the
 * pixels around it and sets stage 1; later steps draw the cross outwards and then put the saved
 * pixels back from the tips inwards. Stage 0 means that no twinkle is running and a new one may
 * start.
 */
#include "scene/twinkle.hpp"

#include "display/scene_layout.hpp"

namespace velvetreel::scene {

namespace {

// The four arm pixels at distance d, in the order left, right, up, down.
template <typename Action>
void for_each_arm(int d, Action action) {
    action(-d, 0);
    action(d, 0);
    action(0, -d);
    action(0, d);
}

void draw_arms(program::Program& program, int d, int attribute) {
    const int x = program.state.twinkle_x, y = program.state.twinkle_y;
    for_each_arm(d, [&](int dx, int dy) { program.screen.set_pixel(x + dx, y + dy, attribute); });
}

void restore_arms(program::Program& program, int d) {
    program::SceneState& state = program.state;
    const int x = state.twinkle_x, y = state.twinkle_y;
    for_each_arm(
        d, [&](int dx, int dy) { program.screen.set_pixel(x + dx, y + dy, state.saved(dx, dy)); });
}

}  // namespace

void twinkle_start(program::Program& program) {
    program::SceneState& state = program.state;
    // About three calls in four end here, before a place is chosen.
    if (100 * program.random_real() < 75) return;
    using display::star_band;
    const auto x = static_cast<int>(
        program::round_half_even(display::star_band_width * program.random_real() + star_band.x1));
    const auto y = static_cast<int>(
        program::round_half_even(display::star_band_height * program.random_real() + star_band.y1));
    // A point that is not a star ends the attempt with the state unchanged, so the next call
    // simply tries again elsewhere.
    if (!display::is_star_attribute(program.screen.read_pixel(x, y))) return;
    program.boundary();
    state.twinkle_x = static_cast<std::int16_t>(x);
    state.twinkle_y = static_cast<std::int16_t>(y);
    state.twinkle_stage = 1;
    // The 7 x 7 block covers arms up to distance 3. It must be saved before the cross is drawn, or
    // the restoring stages would put back the cross itself.
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -3; dy <= 3; ++dy)
            state.saved(dx, dy) =
                static_cast<std::int16_t>(program.screen.read_pixel(x + dx, y + dy));
}

void twinkle_step(program::Program& program) {
    program::SceneState& state = program.state;
    program.boundary();
    ++state.twinkle_tick;
    // Only odd ticks advance the stage, so a stage usually lasts two calls and is drawn twice.
    // Tick 11 advances and wraps to 0, and the following tick 1 advances again, so that stage
    // lasts one call. A new twinkle does not reset the tick, so its first stage may be held for
    // one extra call.
    if (state.twinkle_tick % 2 != 0) ++state.twinkle_stage;
    if (state.twinkle_tick > 10) state.twinkle_tick = 0;

    const int x = state.twinkle_x, y = state.twinkle_y;
    switch (state.twinkle_stage) {
        case 2:
            program.screen.set_pixel(x, y, 15);
            break;
        case 3:
            draw_arms(program, 1, 15);
            break;
        case 4:
            draw_arms(program, 2, 11);
            break;
        case 5:
            draw_arms(program, 3, 3);
            break;
        case 6:
            restore_arms(program, 3);
            break;
        case 7:
            restore_arms(program, 2);
            break;
        case 8:
            restore_arms(program, 1);
            break;
        case 9:
            program.screen.set_pixel(x, y, state.saved(0, 0));
            state.twinkle_stage = 0;
            break;
        default:
            break;  // stage 1: nothing drawn yet
    }
}

}  // namespace velvetreel::scene
