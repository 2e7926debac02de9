// What each fuzz target does with one input; shared with the test that replays the regressions.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velvetreel::fuzzing {

using Input = std::span<const std::uint8_t>;

// One plane file's bytes, loaded through display::load_plane_file.
void plane_file(Input input);
// Four plane files, loaded together by display::load_scene_picture. The input starts with four
// 16-bit lengths (least significant byte first); each file takes its length of what follows,
// the last one also takes whatever is left.
void scene_picture(Input input);
// The command tail, read as the speed argument.
void speed_argument(Input input);
// A --keys script, and the input as one key name.
void key_script(Input input);
// A --clock value.
void clock(Input input);
// Host options: the input split at NUL bytes into the command line's arguments.
void host_options(Input input);
// The picture tool's PNG input.
void picture_png(Input input);

struct Target {
    std::string_view name;
    void (*run)(Input);
};
// clang-format off
inline constexpr Target targets[] = {
    {"plane_file", plane_file},
    {"scene_picture", scene_picture},
    {"speed_argument", speed_argument},
    {"key_script", key_script},
    {"clock", clock},
    {"host_options", host_options},
    {"picture_png", picture_png},
};
// clang-format on

}  // namespace velvetreel::fuzzing
