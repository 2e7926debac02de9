#include "scene/candle.hpp"

namespace velvetreel::scene {

namespace {
constexpr int flame_box_left = 146, flame_box_top = 71, flame_box_right = 170;
constexpr int lowest_candle_top = 78;
constexpr int frames_per_burn = 1200;
}  // namespace

void burn_down_step(flow::Program& program) {
    flow::SceneState& state = program.state;
    program.boundary();
    ++state.burn_count;
    if (state.burn_count >= frames_per_burn) {
        state.burn_count = 0;
        ++state.candle_top;
        if (state.candle_top > lowest_candle_top) state.candle_top = lowest_candle_top;
    }
}

void flicker_step(flow::Program& program) {
    if (100 * program.random_real() > 50) {
        program.screen.set_palette(13, 14);
        program.screen.set_palette(5, 7);
    } else {
        program.screen.set_palette(13, 7);
        program.screen.set_palette(5, 14);
    }
    clear_flame_box(program);
    program.state.flicker_count = 0;
}

void draw_flame(flow::Program& program) {
    for (int pixel = 0; pixel < 7; ++pixel) {
        program.step();
        const auto x = static_cast<int>(flow::round_half_even(program.random_real() + 147));
        const auto y = static_cast<int>(
            flow::round_half_even(program.state.candle_top - 3 * program.random_real()));
        program.screen.set_pixel(x, y, next_flame_colour(program));
    }
}

int next_flame_colour(flow::Program& program) {
    FlameColours& flame = program.flame;
    int entry = FlameColours::list[static_cast<std::size_t>(flame.cursor++)];
    if (entry == -1) {
        flame.cursor = 0;
        entry = FlameColours::list[static_cast<std::size_t>(flame.cursor++)];
    }
    return entry;
}

void clear_flame_box(flow::Program& program) {
    program.screen.fill_box(flame_box_left, flame_box_top, flame_box_right,
                            program.state.candle_top + 1, 0);
}

}  // namespace velvetreel::scene
