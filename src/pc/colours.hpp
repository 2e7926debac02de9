// The sixteen colours of the PC's RGBI set, as an EGA/VGA shows them.
#pragma once

#include <array>
#include <cstdint>

namespace velvetreel::pc {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr int colour_count = 16;

// clang-format off
inline constexpr std::array<Rgb, colour_count> standard_colours = {{
    {  0,   0,   0},  //  0: black
    {  0,   0, 170},  //  1: blue
    {  0, 170,   0},  //  2: green
    {  0, 170, 170},  //  3: cyan
    {170,   0,   0},  //  4: red
    {170,   0, 170},  //  5: magenta
    {170,  85,   0},  //  6: brown
    {170, 170, 170},  //  7: light grey
    { 85,  85,  85},  //  8: dark grey
    { 85,  85, 255},  //  9: light blue
    { 85, 255,  85},  // 10: light green
    { 85, 255, 255},  // 11: light cyan
    {255,  85,  85},  // 12: light red
    {255,  85, 255},  // 13: light magenta
    {255, 255,  85},  // 14: yellow
    {255, 255, 255},  // 15: white
}};
// clang-format on

}  // namespace velvetreel::pc
