/*
 * Checks the two ways out of video memory: direct ARGB rendering of the graphics page, and a
 * ScreenImage of palette indices with its palette for either mode. The tests write planes, cells,
 * palette and cursor straight into a Video, render it, and look at single pixels. The faster ARGB
 * renderers are compared with the reference, which has a test of its own with colours worked out
 * by hand.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pc/font.hpp"
#include "pc/render.hpp"

namespace velvetreel::pc {
namespace {

constexpr std::size_t screen_pixels = screen_width * screen_height;

TEST(Render, FastArgbPathMatchesThePixelByPixelOne) {
    std::mt19937 random{20260614};
    for (int round = 0; round < 8; ++round) {
        Video video{{}};
        video.enter_graphics_mode();
        // Runs from plane 0 through all four planes, which works because they lie one after
        // another in memory.
        for (std::size_t i = 0; i < plane_count * plane_bytes; ++i)
            video.plane(0)[i] = static_cast<std::uint8_t>(random());
        for (int a = 0; a < colour_count; ++a)
            video.set_palette_entry(a, static_cast<int>(random() % 16));
        // The eight rounds show pages 0 to 7, each with new memory and a new palette.
        video.set_visible_page(round);
        // The three buffers start with different values, so a pixel that a renderer leaves
        // unwritten shows up as a mismatch.
        std::vector<std::uint32_t> fast(screen_pixels, 0), portable(screen_pixels, 2),
            reference(screen_pixels, 1);
        render_graphics_argb(video, fast.data());
        render_graphics_argb_portable(video, portable.data());
        render_graphics_argb_reference(video, reference.data());
        ASSERT_EQ(fast, reference) << "round " << round;
        ASSERT_EQ(portable, reference) << "round " << round;
    }
}

TEST(Render, ReferenceArgbReadsThePaletteOfEachAttribute) {
    Video video{{}};
    video.enter_graphics_mode();
    video.set_visible_page(1);
    // Pixel (9, 2) of page 1: byte 2*40 + 1, bit 6; attribute 1 + 8 = 9 shown as yellow.
    video.plane(0)[8192 + 81] = 0x40;
    video.plane(3)[8192 + 81] = 0x40;
    video.set_palette_entry(9, 14);
    std::vector<std::uint32_t> out(screen_pixels);
    render_graphics_argb_reference(video, out.data());
    // The top byte is alpha, always opaque here, followed by red, green and blue: FF, FF, 55 is
    // yellow.
    EXPECT_EQ(out[2 * 320 + 9], 0xFFFFFF55u);
    EXPECT_EQ(out[2 * 320 + 8], 0xFF000000u);
    EXPECT_EQ(out[2 * 320 + 10], 0xFF000000u);
}

TEST(Render, GraphicsImageHoldsAttributesAndTheShownColours) {
    Video video{{}};
    video.enter_graphics_mode();
    video.set_visible_page(3);
    // Pixel (319, 199) of page 3 gets attribute 6 (planes 1 and 2); (0, 0) attribute 1.
    video.plane(1)[3 * 8192 + 7999] = 0x01;
    video.plane(2)[3 * 8192 + 7999] = 0x01;
    video.plane(0)[3 * 8192] = 0x80;
    video.set_palette_entry(6, 2);
    ScreenImage image;
    render_screen(video, image);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    EXPECT_FALSE(image.text_mode);
    // The pixel keeps attribute 6 although the palette shows it as colour 2. The mapping is
    // carried by image.palette, so a palette change needs no new pixels.
    EXPECT_EQ(image.pixels[screen_pixels - 1], 6);
    EXPECT_EQ(image.pixels[screen_pixels - 2], 0);
    EXPECT_EQ(image.pixels[0], 1);
    EXPECT_EQ(image.palette[6], standard_colours[2]);
    EXPECT_EQ(image.palette[1], standard_colours[1]);
}

TEST(Render, TextImageDrawsGlyphsInCellColoursAndTheCursorAsAnUnderline) {
    Video video{{}};
    video.enter_text_mode();
    // The low four bits of the attribute byte are the foreground and the high ones the background:
    // 0x1E is 14 on 1.
    video.cell(3, 5) = {'A', 0x1E};  // yellow on blue
    const Glyph& a = glyph('A');
    // Rows and columns count from 1, glyph pixels from 0. The top left pixel of cell (3, 5) is 16
    // * 640 + 32 = 10,272.
    auto pixel_of = [](const ScreenImage& image, int row, int column, int gy, int gx) {
        return image
            .pixels[static_cast<std::size_t>(((row - 1) * 8 + gy) * 640 + (column - 1) * 8 + gx)];
    };
    for (const bool cursor : {false, true}) {
        video.set_cursor(3, 5, cursor);
        ScreenImage image;
        render_screen(video, image);
        ASSERT_EQ(image.width, 640);
        ASSERT_EQ(image.height, 200);
        EXPECT_TRUE(image.text_mode);
        EXPECT_EQ(image.palette, standard_colours);
        for (int gy = 0; gy < 8; ++gy) {
            for (int gx = 0; gx < 8; ++gx) {
                const bool lit =
                    (a[static_cast<std::size_t>(gy)] & (0x80 >> gx)) || (cursor && gy >= 6);
                EXPECT_EQ(pixel_of(image, 3, 5, gy, gx), lit ? 14 : 1) << gy << "," << gx;
            }
        }
        EXPECT_EQ(pixel_of(image, 3, 6, 7, 0), 0) << "a blank grey-on-black cell";
    }
    // Blinked off, the cursor is not drawn.
    ScreenImage image;
    // The last round left the cursor shown in the Video; the false argument alone keeps it out of
    // the image.
    render_screen(video, image, false);
    EXPECT_EQ(pixel_of(image, 3, 5, 7, 0), 1);
}

TEST(Render, CursorPastTheLastColumnIsDrawnInColumnEighty) {
    Video video{{}};
    video.enter_text_mode();
    video.cell(18, 80) = {' ', 0x0F};
    // Column 81 is a legal cursor position past the 80 columns. Drawn there literally, the
    // underline would land at the left edge of a lower pixel row.
    video.set_cursor(18, 81, true);
    ScreenImage image;
    render_screen(video, image);
    for (int gx = 0; gx < 8; ++gx) {
        // Pixel row 17 * 8 + 6 = 142 is the first of the underline; the row above it stays
        // background.
        EXPECT_EQ(image.pixels[static_cast<std::size_t>((17 * 8 + 6) * 640 + 79 * 8 + gx)], 15);
        EXPECT_EQ(image.pixels[static_cast<std::size_t>((17 * 8 + 5) * 640 + 79 * 8 + gx)], 0);
    }
}

}  // namespace
}  // namespace velvetreel::pc
