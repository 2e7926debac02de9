/*
 * Turns emulated screens and finished ARGB pictures into files. A shot is rendered from the video
 * state, with text rows doubled by the same nearest-pixel scaler that serves other enlargements.
 * Both PNG writers only describe the layout and supply a callback that yields one row at a time; a
 * shared helper pulls those rows through the encoder into an output file and commits it at the
 * end. Callers get back the name actually taken, which may differ from the one requested.
 */
#include "host/capture/images.hpp"

#include <stdexcept>

#include "host/png/png_writer.hpp"
#include "host/system/output_file.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

pc::ScreenImage shot_image(const pc::Video& video) {
    pc::ScreenImage image;
    pc::render_screen(video, image);
    if (image.text_mode) image = enlarge(image, image.width, image.height * 2);
    return image;
}

pc::ScreenImage enlarge(const pc::ScreenImage& image, int width, int height) {
    pc::ScreenImage out;
    out.width = width;
    out.height = height;
    out.palette = image.palette;
    out.text_mode = image.text_mode;
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The column mapping is the same for every row, so its divisions are done once here. Rounding
    // down keeps each index below the source width: going from 320 to 960, targets 3, 4 and 5 all
    // read source pixel 1, and 959 reads 319.
    std::vector<int> source_x(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        source_x[static_cast<std::size_t>(x)] =
            static_cast<int>(static_cast<long long>(x) * image.width / width);
    for (int y = 0; y < height; ++y) {
        const int sy = static_cast<int>(static_cast<long long>(y) * image.height / height);
        const std::uint8_t* from = image.pixels.data() + static_cast<std::size_t>(sy) *
                                                             static_cast<std::size_t>(image.width);
        std::uint8_t* to =
            out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x)
            to[x] = from[source_x[static_cast<std::size_t>(x)]];
    }
    return out;
}

namespace {

std::vector<PngColour> png_palette(const pc::ScreenImage& image) {
    std::vector<PngColour> palette;
    for (const pc::Rgb& colour : image.palette)
        palette.push_back({colour.r, colour.g, colour.b});
    return palette;
}

// Written whole or not at all: the PNG into a new file put in place once it is complete.
std::filesystem::path write_png_file(const std::filesystem::path& file, const PngLayout& layout,
                                     const PngRows& rows, NextName next_name) {
    OutputFile out(file, std::move(next_name));
    // A false result throws before the commit below, so an incomplete PNG is never put in place
    // under the final name.
    if (!write_png(layout, rows,
                   [&](const std::uint8_t* bytes, std::size_t count) { out.write(bytes, count); }))
        throw std::runtime_error("cannot write " + shown_name(file) +
                                 ": the PNG could not be made");
    out.commit();
    return out.file();
}

}  // namespace

std::filesystem::path write_rgb_png(const std::filesystem::path& file, const ArgbPicture& picture,
                                    NextName next_name) {
    // One buffer serves all rows: each call of the callback overwrites it, so a returned pointer
    // holds its row only until the next call.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * 3);
    const auto rgb_row = [&](int y) {
        const std::uint32_t* pixels =
            picture.pixels.data() +
            static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
        for (std::size_t x = 0; x < static_cast<std::size_t>(picture.width); ++x) {
            // The narrowing casts keep the low byte of each shift and alpha is dropped: 0xFF3366CC
            // becomes 33, 66, CC.
            row[3 * x] = static_cast<std::uint8_t>(pixels[x] >> 16);
            row[3 * x + 1] = static_cast<std::uint8_t>(pixels[x] >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(pixels[x]);
        }
        return row.data();
    };
    PngLayout layout;
    layout.width = picture.width;
    layout.height = picture.height;
    return write_png_file(file, layout, rgb_row, std::move(next_name));
}

std::filesystem::path write_palette_png(const std::filesystem::path& file,
                                        const pc::ScreenImage& image, const PixelShape* shape,
                                        NextName next_name) {
    const std::vector<PngColour> palette = png_palette(image);
    PngLayout layout;
    layout.width = image.width;
    layout.height = image.height;
    layout.palette = palette;
    // With a null shape the layout keeps its own defaults.
    if (shape) layout.x_per_unit = shape->x_per_unit, layout.y_per_unit = shape->y_per_unit;
    // Pixels are already one-byte palette indices in packed rows, so this points straight into the
    // image without copying.
    const auto palette_row = [&](int y) {
        return image.pixels.data() +
               static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
    };
    return write_png_file(file, layout, palette_row, std::move(next_name));
}

void write_text_file(const std::filesystem::path& file, const std::string& text) {
    write_whole_file(file, text);
}

}  // namespace velvetreel::host
