// A show on a fresh emulated PC: a synthetic sprite sheet cut into the sprite buffers, the scene
// state as the start-up sequence leaves it, and a host that lets a test look at every refresh
// and every frame end.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "display/sprites.hpp"
#include "ending/blow_out.hpp"
#include "ending/closing_titles.hpp"
#include "ending/countdown.hpp"
#include "program/program.hpp"
#include "scene/frame_loop.hpp"
#include "support/display_memory.hpp"
#include "support/test_host.hpp"

namespace velvetreel::testing {

// Pixels written straight in display memory: no emulated time, no step boundary.
inline void store_attribute(pc::Video& video, int page, int x, int y, int attribute) {
    const std::size_t byte = static_cast<std::size_t>(page) * pc::page_bytes +
                             static_cast<std::size_t>(y * pc::bytes_per_row + x / 8);
    const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
    for (int k = 0; k < pc::plane_count; ++k) {
        std::uint8_t& b = video.plane(k)[byte];
        b = (attribute >> k) & 1 ? static_cast<std::uint8_t>(b | mask)
                                 : static_cast<std::uint8_t>(b & ~mask);
    }
    video.touch_page(page);
}

inline void fill_direct(pc::Video& video, int page, int x1, int y1, int x2, int y2, int attribute) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            store_attribute(video, page, x, y, attribute);
}

// The synthetic sheet: each sprite is one attribute with its top-left pixel 0, so a put in the
// wrong place or of the wrong frame shows. No sprite uses attribute 7 (the smoke) or 8.
inline int sprite_attribute(display::Sprite s) {
    // clang-format off
    static constexpr int attributes[display::sprite_count] = {
        14,  // banner
        13,  // caption
        12,  // closing figure
         1,  2,  3,  4,   // hands 1-4
         5,  6,  9, 10,   // mouth 1, mouth 2, mouth wide, mouth rest
        11, 15,  1,       // eyes open, half, shut
         2,  3,           // foot 1, foot 2
    };
    // clang-format on
    return attributes[static_cast<int>(s)];
}
inline int sprite_width(display::Sprite s) {
    return display::info(s).x2 - display::info(s).x1 + 1;
}
inline int sprite_height(display::Sprite s) {
    return display::info(s).y2 - display::info(s).y1 + 1;
}
inline int sprite_pixel(display::Sprite s, int dx, int dy) {
    return dx == 0 && dy == 0 ? 0 : sprite_attribute(s);
}

class ObservingHost : public TestHost {
  public:
    std::function<void(pc::Machine&)> on_refresh;
    std::function<void(pc::Machine&, int)> on_frame_starting;
    std::function<void(pc::Machine&, int)> on_frame_finished;

    void refresh(pc::Machine& machine) override {
        TestHost::refresh(machine);
        if (on_refresh) on_refresh(machine);
    }
    void frame_starting(pc::Machine& machine, int frame) override {
        TestHost::frame_starting(machine, frame);
        if (on_frame_starting) on_frame_starting(machine, frame);
    }
    void frame_finished(pc::Machine& machine, int frame) override {
        if (on_frame_finished) on_frame_finished(machine, frame);
        TestHost::frame_finished(machine, frame);
    }
};

inline pc::MachineConfig show_machine_config(double speed) {
    pc::MachineConfig config;
    config.clock_start = pc::TimeOfDay{12, 0, 0, 0};
    config.speed = speed;
    return config;
}

inline program::ProgramConfig show_program_config(std::string command_tail) {
    program::ProgramConfig config;
    config.command_tail = std::move(command_tail);
    return config;
}

// The random state from which the draw after `draws_before` others is exactly `r` (a multiple
// of 2^-24).
inline std::uint32_t random_state_before(double r, int draws_before = 0) {
    std::uint32_t inverse = program::Random::multiplier;  // Newton: odd numbers invert mod 2^32
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - program::Random::multiplier * inverse;
    auto state = static_cast<std::uint32_t>(r * 16'777'216.0);
    for (int i = 0; i <= draws_before; ++i)
        state = ((state - program::Random::increment) * inverse) & program::Random::modulus_mask;
    return state;
}

// The tests' own rounding: the C library's, which rounds halves to even by default.
inline int nearest(double value) {
    return static_cast<int>(std::nearbyint(value));
}

struct Show {
    // Declared first: the machine and the program are built on the host.
    ObservingHost host;
    pc::Machine machine;
    program::Program program;

    explicit Show(double speed = 1.0, std::string command_tail = "")
        : machine(show_machine_config(speed), host),
          program(machine, show_program_config(std::move(command_tail))) {
        display::Screen& screen = program.screen;
        screen.set_screen_mode(7, 0, 0);
        screen.clear_page();
        for (int i = 0; i < display::sprite_count; ++i) {
            const auto s = static_cast<display::Sprite>(i);
            const display::SpriteInfo& place = display::info(s);
            screen.fill_box(place.x1, place.y1, place.x2, place.y2, sprite_attribute(s));
            screen.set_pixel(place.x1, place.y1, 0);
            screen.grab_sprite(place.x1, place.y1, place.x2, place.y2, program.sprites.buffer(s));
        }
        screen.clear_page();

        program::set_initial_scene_state(program.state);
        program.flame.cursor = 0;
        program.random.set_state(0x5A17C3);
    }

    pc::Video& video() { return machine.video(); }
    int pixel(int x, int y) { return attribute_at(machine.video(), 0, x, y); }

    // Whether page `page` holds sprite `s` with its top-left corner at (x, y).
    bool shows_sprite(display::Sprite s, int x, int y, int page = 0) {
        for (int dy = 0; dy < sprite_height(s); ++dy)
            for (int dx = 0; dx < sprite_width(s); ++dx)
                if (attribute_at(machine.video(), page, x + dx, y + dy) != sprite_pixel(s, dx, dy))
                    return false;
        return true;
    }
    bool shows_at_place(display::Sprite s) {
        return shows_sprite(s, display::info(s).put_x, display::info(s).put_y);
    }

    // Runs the frame loop until `frames` frames have finished (the host then asks to quit).
    void run_frames(int frames) {
        host.quit_after_frame = frames;
        try {
            // As the start-up sequence runs them: the ending follows the frame loop.
            scene::run_frame_loop(program, ending::ending_countdown_step);
            ending::play_blow_out(program);
            ending::play_closing_titles(program);
        } catch (const program::ProgramEnd&) {
        }
    }
};

}  // namespace velvetreel::testing
