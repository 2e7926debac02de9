#include "pc/render.hpp"

#include <algorithm>

#include "pc/font.hpp"

namespace velvetreel::pc {

namespace {

// A plane byte spread out to eight pixels: bit 7 - i of the byte becomes bit 8 * i of the
// result, so pixel i of the byte lands in byte i of the 64-bit word (counted from the low end,
// by shifts, whatever the host's byte order).
constexpr std::array<std::uint64_t, 256> spread_bits = [] {
    std::array<std::uint64_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        std::uint64_t spread = 0;
        for (int i = 0; i < 8; ++i)
            if (byte & (0x80 >> i)) spread |= std::uint64_t{1} << (8 * i);
        table[static_cast<std::size_t>(byte)] = spread;
    }
    return table;
}();

std::uint32_t argb(Rgb c) {
    return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

std::array<Rgb, colour_count> shown_palette(const Video& video) {
    std::array<Rgb, colour_count> colours{};
    for (std::size_t a = 0; a < colour_count; ++a)
        colours[a] = standard_colours[video.palette()[a] & 15];
    return colours;
}

std::size_t visible_page_offset(const Video& video) {
    return static_cast<std::size_t>(video.visible_page()) * page_bytes;
}

void render_graphics(const Video& video, ScreenImage& out) {
    out.width = screen_width;
    out.height = screen_height;
    out.text_mode = false;
    out.palette = shown_palette(video);
    out.pixels.resize(static_cast<std::size_t>(screen_width * screen_height));
    const std::size_t page = visible_page_offset(video);
    for (std::size_t i = 0; i < shown_page_bytes; ++i) {
        std::uint64_t attributes = 0;
        for (int k = 0; k < plane_count; ++k)
            attributes |= spread_bits[video.plane(k)[page + i]] << k;
        for (std::size_t p = 0; p < 8; ++p)
            out.pixels[i * 8 + p] = static_cast<std::uint8_t>((attributes >> (8 * p)) & 0x0F);
    }
}

void render_text(const Video& video, ScreenImage& out, bool blink_on) {
    out.width = text_image_width;
    out.height = text_image_height;
    out.text_mode = true;
    out.palette = standard_colours;
    out.pixels.resize(static_cast<std::size_t>(text_image_width * text_image_height));
    for (int row = 1; row <= text_rows; ++row) {
        for (int column = 1; column <= text_columns; ++column) {
            const TextCell& cell = video.cell(row, column);
            const Glyph& shape = glyph(cell.character);
            const auto foreground = static_cast<std::uint8_t>(cell.colours & 15);
            const auto background = static_cast<std::uint8_t>((cell.colours >> 4) & 7);
            for (int gy = 0; gy < 8; ++gy) {
                std::uint8_t* line = &out.pixels[static_cast<std::size_t>(
                    ((row - 1) * 8 + gy) * text_image_width + (column - 1) * 8)];
                for (int gx = 0; gx < 8; ++gx)
                    line[gx] = (shape[static_cast<std::size_t>(gy)] & (0x80 >> gx)) ? foreground
                                                                                    : background;
            }
        }
    }
    if (video.cursor_shown() && blink_on) {
        const int row = std::clamp(video.cursor_row(), 1, text_rows);
        const int column = std::clamp(video.cursor_column(), 1, text_columns);
        const auto foreground = static_cast<std::uint8_t>(video.cell(row, column).colours & 15);
        for (int gy = 6; gy < 8; ++gy)
            std::fill_n(&out.pixels[static_cast<std::size_t>(
                            ((row - 1) * 8 + gy) * text_image_width + (column - 1) * 8)],
                        8, foreground);
    }
}

}  // namespace

void render_screen(const Video& video, ScreenImage& out, bool blink_on) {
    if (video.mode() == VideoMode::graphics)
        render_graphics(video, out);
    else
        render_text(video, out, blink_on);
}

void render_graphics_argb(const Video& video, std::uint32_t* out) {
    std::array<std::uint32_t, colour_count> colours{};
    for (std::size_t a = 0; a < colour_count; ++a)
        colours[a] = argb(standard_colours[video.palette()[a] & 15]);
    const std::size_t page = visible_page_offset(video);
    const std::uint8_t* blue = video.plane(0) + page;
    const std::uint8_t* green = video.plane(1) + page;
    const std::uint8_t* red = video.plane(2) + page;
    const std::uint8_t* intensity = video.plane(3) + page;
    for (std::size_t i = 0; i < shown_page_bytes; ++i) {
        const std::uint64_t attributes = spread_bits[blue[i]] | (spread_bits[green[i]] << 1) |
                                         (spread_bits[red[i]] << 2) |
                                         (spread_bits[intensity[i]] << 3);
        std::uint32_t* pixels = out + i * 8;
        for (int p = 0; p < 8; ++p)
            pixels[p] = colours[(attributes >> (8 * p)) & 0x0F];
    }
}

void render_graphics_argb_reference(const Video& video, std::uint32_t* out) {
    const std::size_t page = visible_page_offset(video);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const std::size_t byte = page + static_cast<std::size_t>(y * bytes_per_row + x / 8);
            const int bit = 7 - x % 8;
            int attribute = 0;
            for (int k = 0; k < plane_count; ++k)
                attribute |= ((video.plane(k)[byte] >> bit) & 1) << k;
            const Rgb colour =
                standard_colours[video.palette()[static_cast<std::size_t>(attribute)] & 15];
            out[y * screen_width + x] = argb(colour);
        }
    }
}

}  // namespace velvetreel::pc
