/*
 * Renders the display as plain text: attribute digits and then the palette in graphics mode, or
 * the characters of the cells in text mode.
 */
#include "host/picture/text_shot.hpp"

#include "pc/render.hpp"

namespace velvetreel::host {

std::string text_shot(const pc::Video& video) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    if (video.mode() == pc::VideoMode::graphics) {
        pc::ScreenImage image;
        pc::render_screen(video, image);
        // A digit per pixel and a line end per row, then the palette line: (320 + 1) * 200 + 17 =
        // 64,217 bytes, reserved at once so that the appends below need not reallocate.
        out.reserve(static_cast<std::size_t>((pc::screen_width + 1) * pc::screen_height + 17));
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x)
                out += hex[image.pixels[static_cast<std::size_t>(y * image.width + x)] & 15];
            out += '\n';
        }
        for (const auto colour : video.palette())
            out += hex[colour & 15];
        out += '\n';
    } else {
        for (int row = 1; row <= pc::text_rows; ++row) {
            for (int column = 1; column <= pc::text_columns; ++column) {
                const auto c = video.cell(row, column).character;
                out += (c >= 32 && c < 127) ? static_cast<char>(c) : '.';
            }
            out += '\n';
        }
    }
    return out;
}

}  // namespace velvetreel::host
