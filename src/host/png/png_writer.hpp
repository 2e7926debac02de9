// PNG files written through libpng, set up in one place for the captures and the picture tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace velvetreel::host {

struct PngColour {
    std::uint8_t red, green, blue;
};

// What the file holds. A palette image when `palette` is not empty, a byte per pixel in each row
// (packed into `bit_depth` bits, 1, 2, 4 or 8, in the file); else RGB, three bytes per pixel.
struct PngLayout {
    int width = 0;
    int height = 0;
    std::span<const PngColour> palette;
    int bit_depth = 8;
    // The pixels' shape (pHYs), x_per_unit wide to y_per_unit tall; none when 0.
    int x_per_unit = 0;
    int y_per_unit = 0;
};

// Row `y` (0 to height - 1) as the layout says; it stays valid until the next call.
using PngRows = std::function<const std::uint8_t*(int y)>;
// The file's bytes, in order.
using PngBytes = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

// Writes the file: false when libpng fails (out of memory, a layout it refuses).
bool write_png(const PngLayout& layout, const PngRows& row, const PngBytes& out);

}  // namespace velvetreel::host
