// Pictures of the screen as files: palette PNGs, text shots, and the enlargements they need.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/picture/text_shot.hpp"
#include "host/system/output_file.hpp"
#include "pc/render.hpp"
#include "pc/video.hpp"

namespace velvetreel::host {

// Where a pixel's shape is 5:6 (1.2 times as tall as wide): the 320 x 200 screen and the text
// picture with its rows doubled both fill a 4:3 monitor so.
struct PixelShape {
    int x_per_unit = 6;
    int y_per_unit = 5;
};

// The picture a shot keeps: the graphics screen as it is, the text picture with rows doubled
// (640 x 400).
pc::ScreenImage shot_image(const pc::Video& video);

// `image` scaled to width x height, each target pixel taking the source pixel it falls in.
pc::ScreenImage enlarge(const pc::ScreenImage& image, int width, int height);

// An 8-bit palette PNG: one byte per pixel, the image's 16 colours as PLTE, and pHYs when a
// pixel shape is given. Throws std::runtime_error naming the file on failure. With `next_name`
// it takes a name nobody has (OutputFile's): the name it took is returned.
std::filesystem::path write_palette_png(const std::filesystem::path& file,
                                        const pc::ScreenImage& image, const PixelShape* shape,
                                        NextName next_name = {});

// A picture in 0xAARRGGBB pixels, rows packed: the window's filtered enlargement.
struct ArgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// An 8-bit RGB PNG of `picture`. Throws std::runtime_error naming the file on failure; with
// `next_name`, as write_palette_png.
std::filesystem::path write_rgb_png(const std::filesystem::path& file, const ArgbPicture& picture,
                                    NextName next_name = {});

// Writes `text` to `file`, whole or not at all; throws std::runtime_error naming the file and
// the reason on failure.
void write_text_file(const std::filesystem::path& file, const std::string& text);

}  // namespace velvetreel::host
