// What the screen shows, as pictures: for the window, the shots and the recorder.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/colours.hpp"
#include "pc/video.hpp"

namespace velvetreel::pc {

// One picture of the screen. Graphics mode: 320 x 200, pixel = attribute, palette = the colours
// the attributes show now. Text mode: 640 x 200 (80 x 25 cells of 8 x 8), pixel = colour number,
// palette = the standard colours; the shown cursor is drawn as a two-row underline.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row-major, width * height
    std::array<Rgb, colour_count> palette{};
    bool text_mode = false;
    friend bool operator==(const ScreenImage&, const ScreenImage&) = default;
};

inline constexpr int text_image_width = text_columns * 8;
inline constexpr int text_image_height = text_rows * 8;

// `blink_on`: whether the blinking text cursor is in its visible half (shots pass true).
void render_screen(const Video& video, ScreenImage& out, bool blink_on = true);

// Rows `first` to `last` of the visible graphics page as attributes, 320 a row, into the whole
// picture at `out`: the rest of `out` is left as it was.
void render_graphics_rows(const Video& video, int first, int last, std::uint8_t* out);

// The visible graphics page straight to 0xAARRGGBB pixels (320 x 200), for the window. Takes
// the fastest path this processor has; every path gives the same pixels.
void render_graphics_argb(const Video& video, std::uint32_t* out);

// Rows first_row .. last_row of the same picture, into `out`, the whole 320 x 200 picture; a
// few pixels of the rows around may be written too, with the colours they show now.
void render_graphics_argb_rows(const Video& video, int first_row, int last_row, std::uint32_t* out);

// The path for any processor: plane bytes through tables, two pixels a store.
void render_graphics_argb_portable(const Video& video, std::uint32_t* out);

// The same result by the plainest code: one pixel at a time. Kept to check the fast path.
void render_graphics_argb_reference(const Video& video, std::uint32_t* out);

}  // namespace velvetreel::pc
