/*
 * Animates the candle through the shared program state: the burn-down lowers candle_top, and the
 * flame box and flame pixels are placed from it. A flicker step clears the old flame, so it has to
 * run before the new one is drawn. The colour cursor carries on from one flame to the next.
 */
#include "scene/candle.hpp"

#include "display/scene_layout.hpp"

namespace velvetreel::scene {

namespace {
constexpr int frames_per_burn = 1200;
constexpr int flame_pixels = 7;

void set_room_light(program::Program& program, const display::RoomLight& light) {
    program.screen.set_palette(display::room_light_bright, light.bright_colour);
    program.screen.set_palette(display::room_light_dim, light.dim_colour);
}
}  // namespace

void burn_down_step(program::Program& program) {
    program::SceneState& state = program.state;
    program.boundary();
    ++state.burn_count;
    // On the 1200th call the count restarts and the top moves down one pixel row, as y grows
    // downwards. At last_candle_top it stays put.
    if (state.burn_count >= frames_per_burn) {
        state.burn_count = 0;
        ++state.candle_top;
        if (state.candle_top > display::last_candle_top)
            state.candle_top = display::last_candle_top;
    }
}

void flicker_step(program::Program& program) {
    set_room_light(program,
                   100 * program.random_real() > 50 ? display::flicker_high : display::flicker_low);
    clear_flame_box(program);
    program.state.flicker_count = 0;
}

void draw_flame(program::Program& program) {
    for (int pixel = 0; pixel < flame_pixels; ++pixel) {
        program.step();
        put_flame_pixel(program, 1);
    }
}

void put_flame_pixel(program::Program& program, double spread) {
    const auto x = static_cast<int>(
        program::round_half_even(spread * program.random_real() + display::flame_x));
    // With candle_top 100 and a random value of 0.5, y is 98.5, which rounds to the even 98. The
    // draw for x comes first; swapping the two would change the picture a given seed produces.
    const auto y = static_cast<int>(program::round_half_even(
        program.state.candle_top - display::flame_rise * program.random_real()));
    program.screen.set_pixel(x, y, next_flame_colour(program));
}

int next_flame_colour(program::Program& program) {
    program::FlameColours& flame = program.flame;
    int entry = program::FlameColours::list[static_cast<std::size_t>(flame.cursor++)];
    // The end mark is never returned as a colour. One flame of seven pixels takes 15, 14, 12, 4,
    // 15, 14, 12, so the next flame starts with 4.
    if (entry == -1) {
        flame.cursor = 0;
        entry = program::FlameColours::list[static_cast<std::size_t>(flame.cursor++)];
    }
    return entry;
}

void clear_flame_box(program::Program& program) {
    display::fill(program.screen, display::flame_box(program.state.candle_top), 0);
}

}  // namespace velvetreel::scene
