// Pixels read straight from display memory, for the tests: no emulated time, no step boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/video.hpp"

namespace velvetreel::testing {

// The attribute of the pixel at `byte`, bit 7 - x % 8, in four planes laid out as display memory.
inline int attribute_in_planes(const std::uint8_t* const (&planes)[pc::plane_count],
                               std::size_t byte, int x) {
    const int bit = 7 - x % 8;
    int attribute = 0;
    for (int k = 0; k < pc::plane_count; ++k)
        if ((planes[k][byte] >> bit) & 1) attribute |= 1 << k;
    return attribute;
}

// The byte of a page that holds pixel (x, y).
inline std::size_t pixel_byte(int page, int x, int y) {
    return static_cast<std::size_t>(page) * pc::page_bytes +
           static_cast<std::size_t>(y * pc::bytes_per_row + x / 8);
}

// The attribute of pixel (x, y) of `page`; -1 off the screen.
inline int attribute_at(const pc::Video& video, int page, int x, int y) {
    if (x < 0 || x >= pc::screen_width || y < 0 || y >= pc::screen_height) return -1;
    const std::uint8_t* const planes[pc::plane_count] = {video.plane(0), video.plane(1),
                                                         video.plane(2), video.plane(3)};
    return attribute_in_planes(planes, pixel_byte(page, x, y), x);
}

// Sets pixel (x, y) of `page` to `attribute` in all four planes, as a store of the program's
// would, and tells the adapter its memory changed.
inline void set_attribute_at(pc::Video& video, int page, int x, int y, int attribute) {
    const std::size_t byte = pixel_byte(page, x, y);
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    for (int k = 0; k < pc::plane_count; ++k) {
        std::uint8_t& b = video.plane(k)[byte];
        b = static_cast<std::uint8_t>((attribute >> k & 1) != 0 ? (b | bit) : (b & ~bit));
    }
    video.touch();
}

// The attribute of every pixel of one page, row by row.
inline std::vector<std::uint8_t> page_attributes(const pc::Video& video, int page) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(pc::screen_width * pc::screen_height);
    for (int y = 0; y < pc::screen_height; ++y)
        for (int x = 0; x < pc::screen_width; ++x)
            pixels.push_back(static_cast<std::uint8_t>(attribute_at(video, page, x, y)));
    return pixels;
}

}  // namespace velvetreel::testing
