// The painter's canvas: a picture of the scene's size with clipped drawing primitives, the
// attributes by the role they play in the scene, and ordered dithering.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "picture_format.hpp"

namespace velvetreel::painter {

using picture::Picture;

inline constexpr int width = picture::width;
inline constexpr int height = picture::height;

// Attributes by the role they play in the scene.
enum : std::uint8_t {
    black = 0,
    blue = 1,
    green = 2,
    cyan = 3,
    red = 4,
    room_light = 5,  // flickers yellow / light grey, black in the dark
    brown = 6,
    light_grey = 7,
    dark_grey = 8,
    light_blue = 9,
    light_green = 10,
    light_cyan = 11,
    light_red = 12,
    candle_light = 13,  // flickers light grey / yellow against room_light
    yellow = 14,
    white = 15,
};

// A picture with drawing primitives clipped to it.
struct Canvas {
    Picture picture;

    void put(int x, int y, int attribute);
    // The attribute at (x, y); -1 outside the picture.
    int at(int x, int y) const;
    void rect(int x1, int y1, int x2, int y2, int attribute);
    void ellipse(double cx, double cy, double rx, double ry, int attribute);
    void line(int x0, int y0, int x1, int y1, int attribute);
    // A line `thickness` pixels across, drawn as a row of parallel lines.
    void thick_line(int x0, int y0, int x1, int y1, int thickness, int attribute);
    // A polygon filled by the even-odd rule at pixel centres.
    void polygon(const std::vector<std::pair<double, double>>& points, int attribute);
};

// Ordered dithering: true where a surface of `density` (0-1) shows its colour.
bool dither(int x, int y, double density);

}  // namespace velvetreel::painter
