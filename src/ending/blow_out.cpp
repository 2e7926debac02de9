/*
 * Plays the end of the candle: a widening flare, a change to the dark palette, and smoke that
 * drifts up and thins out. The performer's mouth is changed before the flare and put back to rest
 * before the smoke. Random draws shape the smoke, so the order of the calls to random_real is part
 * of the result.
 */
#include "ending/blow_out.hpp"

#include <array>
#include <cstdint>

#include "display/scene_layout.hpp"
#include "program/time_of_day.hpp"
#include "scene/candle.hpp"
#include "scene/performer.hpp"

namespace velvetreel::ending {

namespace {

constexpr int flare_steps = 20;
constexpr int flare_pixels_per_step = 7;
constexpr int smoke_particle_count = 15;
constexpr int smoke_frames = 55;
constexpr int fade_start_frame = 40;  // from the frame after it, one particle a frame fades

struct SmokeParticle {
    std::int16_t x = 0, y = 0, drift = 0;
};

// Halves go to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
std::int16_t rounded(double value) {
    return static_cast<std::int16_t>(program::round_half_even(value));
}

// The spread grows from 1.5 in the first round to 11 in the last. Clearing the box each round
// leaves only the newest seven pixels.
void flare(program::Program& program) {
    for (int k = 1; k <= flare_steps; ++k) {
        scene::clear_flame_box(program);
        const double spread = k / 2.0 + 1;
        for (int pixel = 0; pixel < flare_pixels_per_step; ++pixel) {
            program.step();
            scene::put_flame_pixel(program, spread);
        }
    }
}

void rise_and_fade(program::Program& program) {
    const int candle_top = program.state.candle_top;
    std::array<SmokeParticle, smoke_particle_count> particles{};
    for (SmokeParticle& particle : particles) {
        program.step();
        particle.x = rounded(program.random_real() + display::flame_x);
        // The two draws are separate statements because C++ does not fix the order in which the
        // operands of a subtraction are evaluated.
        const double first = program.random_real();
        const double second = program.random_real();
        particle.drift = rounded(first - second);
        particle.y = rounded(candle_top + (1 - 5 * program.random_real()));
    }

    for (int frame = 1; frame <= smoke_frames; ++frame) {
        // Frame 41 gives 1, so particle 1 is no longer redrawn; by frame 55 the threshold is 15
        // and all are gone.
        const int fade_threshold = frame > fade_start_frame ? frame - fade_start_frame : 0;
        for (int p = 1; p <= smoke_particle_count; ++p) {
            SmokeParticle& particle = particles[static_cast<std::size_t>(p - 1)];
            // Erases the old position before moving. Faded particles still pass through here,
            // which removes their last pixel and keeps the random draws per frame unchanged.
            program.screen.reset_pixel(particle.x, particle.y);
            if (100 * program.random_real() > 50)
                particle.y = rounded(particle.y - program.random_real());
            if (100 * program.random_real() > 85)
                particle.x = static_cast<std::int16_t>(particle.x - particle.drift);
            if (p > fade_threshold)
                program.screen.set_pixel(particle.x, particle.y, display::smoke_attribute);
        }
        // Page 0 itself is not altered; each copy adds copy_page_ns of emulated time.
        program.screen.copy_page(0, 7);
        program.screen.copy_page(0, 7);
    }
}

}  // namespace

void play_blow_out(program::Program& program) {
    scene::put_at_place(program, display::Sprite::mouth_1);
    flare(program);
    scene::clear_flame_box(program);
    // Attribute 0 is skipped and keeps its colour.
    for (int attribute = 1; attribute < 16; ++attribute)
        program.screen.set_palette(attribute,
                                   display::dark_room_palette[static_cast<std::size_t>(attribute)]);
    display::fill(program.screen, display::caption_area, 0);
    display::fill(program.screen, display::banner_area, 0);
    scene::put_at_place(program, display::Sprite::mouth_rest);
    rise_and_fade(program);
    program::wait_seconds(program, 2);
}

}  // namespace velvetreel::ending
