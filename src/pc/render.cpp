/*
 * Turns the emulated adapter's memory into pictures. In the graphics mode, the planes of the
 * visible page are merged into one attribute per pixel, which is stored either as a byte beside a
 * palette or directly as an ARGB word. In the text mode, glyphs are drawn cell by cell and the
 * cursor is laid over them. The ARGB picture has a portable loop and an SSSE3 loop over the same
 * range of plane bytes; render_graphics_argb_rows rounds the range and picks the loop, while the
 * reference function works out each pixel alone.
 */
#include "pc/render.hpp"

#include <algorithm>
#include <cstring>

#include "pc/font.hpp"

// x86-64 with GCC or clang: a faster path for the window's picture, chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELVETREEL_RENDER_SSSE3 1
#include <immintrin.h>
#else
#define VELVETREEL_RENDER_SSSE3 0
#endif

namespace velvetreel::pc {

namespace {

// A plane byte spread out to eight pixels: bit 7 - i of the byte becomes bit 8 * i of the
// result, so pixel i of the byte lands in byte i of the 64-bit word (counted from the low end,
// by shifts, whatever the host's byte order).
constexpr std::array<std::uint64_t, 256> spread_bits = [] {
    // For example, 0xC0 becomes 0x0101: pixels 0 and 1 are set. Each result byte is 0 or 1, which
    // leaves room to shift it by a plane number without reaching the next pixel.
    std::array<std::uint64_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        std::uint64_t spread = 0;
        for (int i = 0; i < 8; ++i)
            if (byte & (0x80 >> i)) spread |= std::uint64_t{1} << (8 * i);
        table[static_cast<std::size_t>(byte)] = spread;
    }
    return table;
}();

// The same for the window's picture, four bits a pixel: bit 7 - i of the byte becomes bit 4 * i,
// so pixels 2j and 2j + 1 share byte j of the 32-bit word.
constexpr std::array<std::uint32_t, 256> spread_nibbles = [] {
    // Here 0xC0 becomes 0x11, one nibble for each of the two set pixels.
    std::array<std::uint32_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        std::uint32_t spread = 0;
        for (int i = 0; i < 8; ++i)
            if (byte & (0x80 >> i)) spread |= std::uint32_t{1} << (4 * i);
        table[static_cast<std::size_t>(byte)] = spread;
    }
    return table;
}();

// Alpha is always 255, so the picture is opaque: brown (170, 85, 0) gives 0xFFAA5500.
std::uint32_t argb(Rgb c) {
    return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// Resolves the palette registers to colours, so attribute bytes index the result directly. The
// mask keeps each lookup inside the sixteen standard colours.
std::array<Rgb, colour_count> shown_palette(const Video& video) {
    std::array<Rgb, colour_count> colours{};
    for (std::size_t a = 0; a < colour_count; ++a)
        colours[a] = standard_colours[video.palette()[a] & 15];
    return colours;
}

// The offset is the same in each plane, so callers add it once to a plane's start.
std::size_t visible_page_offset(const Video& video) {
    return static_cast<std::size_t>(video.visible_page()) * page_bytes;
}

void render_graphics(const Video& video, ScreenImage& out) {
    out.width = screen_width;
    out.height = screen_height;
    out.text_mode = false;
    out.palette = shown_palette(video);
    out.pixels.resize(static_cast<std::size_t>(screen_width * screen_height));
    render_graphics_rows(video, 0, screen_height - 1, out.pixels.data());
}

void render_text(const Video& video, ScreenImage& out, bool blink_on) {
    out.width = text_image_width;
    out.height = text_image_height;
    out.text_mode = true;
    // Text cells hold standard colour numbers themselves, so the palette registers play no part
    // here.
    out.palette = standard_colours;
    out.pixels.resize(static_cast<std::size_t>(text_image_width * text_image_height));
    for (int row = 1; row <= text_rows; ++row) {
        for (int column = 1; column <= text_columns; ++column) {
            const TextCell& cell = video.cell(row, column);
            const Glyph& shape = glyph(cell.character);
            const auto foreground = static_cast<std::uint8_t>(cell.colours & 15);
            // Only three bits make the background and the top bit is ignored: 0x9E draws colour 14
            // on colour 1.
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
    // Drawn after the cells, which would otherwise cover it. The position is clamped so that both
    // the cell lookup and the pixels written stay on the screen.
    if (video.cursor_shown() && blink_on) {
        const int row = std::clamp(video.cursor_row(), 1, text_rows);
        const int column = std::clamp(video.cursor_column(), 1, text_columns);
        const auto foreground = static_cast<std::uint8_t>(video.cell(row, column).colours & 15);
        // The cursor is the bottom two lines of the cell, in that cell's own foreground colour.
        for (int gy = 6; gy < 8; ++gy)
            std::fill_n(&out.pixels[static_cast<std::size_t>(
                            ((row - 1) * 8 + gy) * text_image_width + (column - 1) * 8)],
                        8, foreground);
    }
}

}  // namespace

// Both rows are inclusive and are not clamped here, so the caller must keep them on the screen.
// `out` is the start of the whole picture, not of row `first`; pixels outside the rows are left as
// they were.
void render_graphics_rows(const Video& video, int first, int last, std::uint8_t* out) {
    const std::size_t page = visible_page_offset(video);
    const auto begin = static_cast<std::size_t>(first) * bytes_per_row;
    const auto end = static_cast<std::size_t>(last + 1) * bytes_per_row;
    for (std::size_t i = begin; i < end; ++i) {
        std::uint64_t attributes = 0;
        // Plane k supplies bit k of all eight attributes at once: a pixel set in planes 0 and 2
        // only gets 1 + 4 = 5.
        for (int k = 0; k < plane_count; ++k)
            attributes |= spread_bits[video.plane(k)[page + i]] << k;
        for (std::size_t p = 0; p < 8; ++p)
            out[i * 8 + p] = static_cast<std::uint8_t>((attributes >> (8 * p)) & 0x0F);
    }
}

// `blink_on` matters only in the text mode, where it gates the cursor.
void render_screen(const Video& video, ScreenImage& out, bool blink_on) {
    if (video.mode() == VideoMode::graphics)
        render_graphics(video, out);
    else
        render_text(video, out, blink_on);
}

namespace {
// GCC turns this loop into slow emulated gathers when it vectorizes it; scalar it is faster.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
void render_graphics_argb_portable_bytes(const Video& video, std::uint32_t* out,
                                         std::size_t first_byte, std::size_t end_byte) {
    // The palette is resolved once per call, so the pixel loop needs no colour arithmetic.
    std::array<std::uint32_t, colour_count> colours{};
    for (std::size_t a = 0; a < colour_count; ++a)
        colours[a] = argb(standard_colours[video.palette()[a] & 15]);
    // Two neighbouring pixels at once: a byte of two attributes (the left one in the low
    // nibble) to their two ARGB words, laid out in memory as they are stored.
    std::array<std::uint64_t, 256> pixel_pairs{};
    // Pair 0x2F has attribute 15 on the left and 2 on the right. Copying the two words as an array
    // keeps the left one first in memory on either byte order.
    for (std::size_t pair = 0; pair < pixel_pairs.size(); ++pair) {
        const std::uint32_t two[2] = {colours[pair & 15], colours[pair >> 4]};
        std::memcpy(&pixel_pairs[pair], two, sizeof two);
    }
    const std::size_t page = visible_page_offset(video);
    const std::uint8_t* blue = video.plane(0) + page;
    const std::uint8_t* green = video.plane(1) + page;
    const std::uint8_t* red = video.plane(2) + page;
    const std::uint8_t* intensity = video.plane(3) + page;
    for (std::size_t i = first_byte; i < end_byte; ++i) {
        // Nibble p ends up as the attribute of pixel p. With blue 0x80, red 0xC0 and the others 0,
        // this gives 0x01 | 0x44 = 0x45: the left pixel is 5, the next one 4.
        const std::uint32_t attributes = spread_nibbles[blue[i]] | (spread_nibbles[green[i]] << 1) |
                                         (spread_nibbles[red[i]] << 2) |
                                         (spread_nibbles[intensity[i]] << 3);
        std::uint32_t* pixels = out + i * 8;
        // Each byte of the word is one pair, lowest first. The copy is done with memcpy because
        // `out` need only be aligned for 32-bit words.
        for (int p = 0; p < 4; ++p)
            std::memcpy(pixels + 2 * p, &pixel_pairs[(attributes >> (8 * p)) & 0xFF],
                        sizeof(std::uint64_t));
    }
}
}  // namespace

// Takes the portable loop whatever the processor supports.
void render_graphics_argb_portable(const Video& video, std::uint32_t* out) {
    render_graphics_argb_portable_bytes(video, out, 0, shown_page_bytes);
}

#if VELVETREEL_RENDER_SSSE3
namespace {

// Sixteen pixels at a time: each plane byte is spread to eight attribute bits by a byte
// shuffle and a compare, and the attributes pick their colour bytes by a shuffle of the palette.
// x86 stores the 0xAARRGGBB words as the bytes blue, green, red, alpha.
// Plane bytes first_byte .. end_byte - 1, both multiples of 16.
__attribute__((target("ssse3"))) void render_graphics_argb_ssse3(const Video& video,
                                                                 std::uint32_t* out,
                                                                 std::size_t first_byte,
                                                                 std::size_t end_byte) {
    // One 16-byte table per colour channel, because a byte shuffle can look up sixteen entries at
    // once. The aligned loads below need the alignas.
    alignas(16) std::uint8_t blues[colour_count], greens[colour_count], reds[colour_count];
    for (std::size_t a = 0; a < colour_count; ++a) {
        const Rgb c = standard_colours[video.palette()[a] & 15];
        blues[a] = c.b;
        greens[a] = c.g;
        reds[a] = c.r;
    }
    const __m128i blue_of = _mm_load_si128(reinterpret_cast<const __m128i*>(blues));
    const __m128i green_of = _mm_load_si128(reinterpret_cast<const __m128i*>(greens));
    const __m128i red_of = _mm_load_si128(reinterpret_cast<const __m128i*>(reds));
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    // Each lane tests one pixel's bit, leftmost pixel first, and the pattern repeats for the
    // second plane byte.
    const __m128i pixel_bits = _mm_setr_epi8(static_cast<char>(0x80), 0x40, 0x20, 0x10, 8, 4, 2, 1,
                                             static_cast<char>(0x80), 0x40, 0x20, 0x10, 8, 4, 2, 1);
    __m128i byte_pair[8];  // bytes 2j and 2j + 1, eight times each
    // Mask 3, for example, copies plane byte 6 into the low eight lanes and byte 7 into the high
    // eight, one copy for each pixel.
    for (int j = 0; j < 8; ++j) {
        const auto left = static_cast<char>(2 * j);
        const auto right = static_cast<char>(2 * j + 1);
        byte_pair[static_cast<std::size_t>(j)] =
            _mm_setr_epi8(left, left, left, left, left, left, left, left, right, right, right,
                          right, right, right, right, right);
    }
    const std::size_t page = visible_page_offset(video);
    // Each pass reads 16 bytes from each plane and writes 128 pixels, so a range that is not a
    // multiple of 16 would overrun its end.
    for (std::size_t i = first_byte; i < end_byte; i += 16) {
        __m128i planes[plane_count];
        for (int k = 0; k < plane_count; ++k)
            planes[static_cast<std::size_t>(k)] =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(video.plane(k) + page + i));
        for (std::size_t j = 0; j < 8; ++j) {
            __m128i attributes = _mm_setzero_si128();
            for (int k = 0; k < plane_count; ++k) {
                // Leaves each lane either 0 or exactly its own pixel bit.
                const __m128i bits = _mm_and_si128(
                    _mm_shuffle_epi8(planes[static_cast<std::size_t>(k)], byte_pair[j]),
                    pixel_bits);
                // The comparison turns a set pixel into 0xFF whatever its bit position, and the
                // mask then cuts that down to the plane's bit of the attribute.
                attributes = _mm_or_si128(attributes,
                                          _mm_and_si128(_mm_cmpeq_epi8(bits, pixel_bits),
                                                        _mm_set1_epi8(static_cast<char>(1 << k))));
            }
            // Attributes stay below 16, so each lane selects a table entry; a lane with its top
            // bit set would give 0 instead.
            const __m128i b = _mm_shuffle_epi8(blue_of, attributes);
            const __m128i g = _mm_shuffle_epi8(green_of, attributes);
            const __m128i r = _mm_shuffle_epi8(red_of, attributes);
            // Interleaving bytes gives blue-green and red-alpha pairs; interleaving those as
            // 16-bit units gives whole pixels in memory order. The low halves hold the first eight
            // pixels, so they are stored first.
            const __m128i bg_low = _mm_unpacklo_epi8(b, g);
            const __m128i bg_high = _mm_unpackhi_epi8(b, g);
            const __m128i ra_low = _mm_unpacklo_epi8(r, alpha);
            const __m128i ra_high = _mm_unpackhi_epi8(r, alpha);
            // A plane byte covers eight pixels: with i = 16 and j = 1 the sixteen pixels start at
            // 144.
            auto* pixels = reinterpret_cast<__m128i*>(out + (i + 2 * j) * 8);
            _mm_storeu_si128(pixels, _mm_unpacklo_epi16(bg_low, ra_low));
            _mm_storeu_si128(pixels + 1, _mm_unpackhi_epi16(bg_low, ra_low));
            _mm_storeu_si128(pixels + 2, _mm_unpacklo_epi16(bg_high, ra_high));
            _mm_storeu_si128(pixels + 3, _mm_unpackhi_epi16(bg_high, ra_high));
        }
    }
}

}  // namespace
#endif

void render_graphics_argb(const Video& video, std::uint32_t* out) {
    render_graphics_argb_rows(video, 0, screen_height - 1, out);
}

// `out` is the whole picture, and pixels beside the asked rows may be redrawn from the same video
// state, so it must have room for the full screen.
void render_graphics_argb_rows(const Video& video, int first_row, int last_row,
                               std::uint32_t* out) {
    first_row = std::clamp(first_row, 0, screen_height - 1);
    // The last row is never above the first, so at least one row is drawn: 10 to 5 draws row 10.
    last_row = std::clamp(last_row, first_row, screen_height - 1);
    // Whole blocks of 16 plane bytes (128 pixels), which may reach into the rows around.
    const std::size_t first_byte = static_cast<std::size_t>(first_row) * bytes_per_row / 16 * 16;
    // The end rounds up, for example from 40 to 48, but stops at the end of the shown page.
    const std::size_t end_byte = std::min<std::size_t>(
        (static_cast<std::size_t>(last_row + 1) * bytes_per_row + 15) / 16 * 16, shown_page_bytes);
    // Without this, capping the end could leave a partial block for the SSSE3 loop.
    static_assert(shown_page_bytes % 16 == 0);
#if VELVETREEL_RENDER_SSSE3
    // Static, so the processor is asked only on the first call.
    static const bool has_ssse3 = __builtin_cpu_supports("ssse3");
    if (has_ssse3) {
        render_graphics_argb_ssse3(video, out, first_byte, end_byte);
        return;
    }
#endif
    // Reached when the processor lacks SSSE3 or the build has no such path.
    render_graphics_argb_portable_bytes(video, out, first_byte, end_byte);
}

// Uses no spread tables and no pixel pairs, so each pixel can be followed from plane bits to
// colour on its own.
void render_graphics_argb_reference(const Video& video, std::uint32_t* out) {
    const std::size_t page = visible_page_offset(video);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const std::size_t byte = page + static_cast<std::size_t>(y * bytes_per_row + x / 8);
            // The leftmost pixel is the top bit: x = 10 is in byte 1 of its row, at bit 5.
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
