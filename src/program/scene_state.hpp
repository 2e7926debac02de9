// The scene state: the program-wide 16-bit fields the subsystems share, and the flame colours.
#pragma once

#include <array>
#include <cstdint>

namespace velvetreel::program {

// The caption timer's marks: the caption is put at 150 (and the timer jumps to 151), erased at
// 300, and the timer rests at 301, where the ending countdown also holds it.
inline constexpr std::int16_t caption_put_time = 150;
inline constexpr std::int16_t caption_erase_time = 300;
inline constexpr std::int16_t caption_rest_time = 301;

// Every field is zero until the start-up sequence gives it its value (the reset, then
// set_initial_scene_state).
struct SceneState {
    std::int16_t singing = 0;        // 1 singing, -1 not; toggled by negation
    std::int16_t playing = 0;        // 1 playing, -1 not; toggled by negation
    std::int16_t long_note = 0;      // 1 or 0, recomputed every full frame
    std::int16_t caption_armed = 0;  // set to 1 by the first toggle of playing; never cleared
    std::int16_t caption_timer = 0;  // 0 to caption_rest_time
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

// The flame colour list and its read cursor, shared by the show's flame and the blow-out.
struct FlameColours {
    // clang-format off
    static constexpr std::array<std::int8_t, 5> list = {15, 14, 12, 4, -1};  // -1: end mark
    // clang-format on
    int cursor = 0;  // index of the next entry to read
};

// The scene state the first frame starts from: frame_delay -1, caption_timer 0, ending_count 0,
// foot_state -1, candle_top 74, singing -1, playing -1, flicker_count 0, in this order; every
// other field keeps the zero of the reset.
void set_initial_scene_state(SceneState& state);

}  // namespace velvetreel::program
