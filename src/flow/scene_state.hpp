// The scene state: the program-wide 16-bit fields the subsystems share.
#pragma once

#include <array>
#include <cstdint>

namespace velvetreel::flow {

// Every field is zero until the start-up sequence gives it its value; see initialise().
struct SceneState {
    std::int16_t singing = 0;        // 1 singing, -1 not; toggled by negation
    std::int16_t playing = 0;        // 1 playing, -1 not; toggled by negation
    std::int16_t long_note = 0;      // 1 or 0, recomputed every full frame
    std::int16_t caption_armed = 0;  // set to 1 by the first toggle of playing; never cleared
    std::int16_t caption_timer = 0;  // 0 to 301
    std::int16_t ending_count = 0;   // 0 while the show runs; 1 to 30 in the ending countdown
    std::int16_t frame_delay = 0;    // delay page copies per frame, minus 1
    std::int16_t flicker_count = 0;  // 0 to 3: frames since the last full frame
    std::int16_t burn_count = 0;     // 0 to 1199
    std::int16_t candle_top = 0;     // 74 to 78, y of the flame's base
    std::int16_t twinkle_stage = 0;  // 0 no twinkle; 1 to 9
    std::int16_t twinkle_x = 0;
    std::int16_t twinkle_y = 0;
    std::int16_t twinkle_tick = 0;  // 0 to 10 between frames; runs on across twinkles
    std::array<std::array<std::int16_t, 7>, 7> twinkle_saved{};  // [dx + 3][dy + 3]
    std::int16_t mouth_hold = 0;
    std::int16_t last_mouth = 0;   // 0 to 3
    std::int16_t blink_stage = 0;  // 0 idle; 1 to 6
    std::int16_t blink_wait = 0;
    std::int16_t foot_state = 0;  // 1 or -1; toggled by negation

    std::int16_t& saved(int dx, int dy) {
        return twinkle_saved[static_cast<std::size_t>(dx + 3)][static_cast<std::size_t>(dy + 3)];
    }
};

}  // namespace velvetreel::flow
