// The screen's picture brought up to date by its changes alone, as the window and the page
// take it.
#include "host/picture/screen_picture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pc/machine.hpp"
#include "pc/render.hpp"
#include "support/display_memory.hpp"
#include "support/geometry_printing.hpp"
#include "support/test_host.hpp"

namespace velvetreel::host {

namespace {

using Pixels = std::vector<std::uint32_t>;

// The members are built in the order they stand: the machine is given the host, and video refers
// into the machine, so neither line can move above the one it needs. Graphics mode is entered in
// the constructor, so a test that wants text mode has to switch afterwards.
struct ScreenFixture {
    testing::TestHost host;
    pc::Machine machine{pc::MachineConfig{}, host};
    pc::Video& video = machine.video();
    ScreenFixture() { video.enter_graphics_mode(); }
    void set_attribute(int x, int y, int attribute) {
        testing::set_attribute_at(video, video.visible_page(), x, y, attribute);
    }
};

Pixels rendered(const pc::Video& video) {
    Pixels pixels(static_cast<std::size_t>(pc::screen_width * pc::screen_height));
    pc::render_graphics_argb(video, pixels.data());
    return pixels;
}

// The right and bottom edges lie outside a rectangle: Rect{0, 0, 320, 200} covers (319, 199) but
// not (320, 199).
bool covered(const std::vector<Rect>& rects, int x, int y) {
    return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    });
}

TEST(ScreenPicture, TellsEveryChangeAndConvertsAsTheRendererDoes) {
    ScreenFixture screen;
    // A fixed seed gives the same changes on each run, so a round number in a failure can be
    // played again.
    std::mt19937 random(17);
    for (int x = 0; x < pc::screen_width; ++x)
        for (int y = 0; y < pc::screen_height; ++y)
            screen.set_attribute(x, y, static_cast<int>(random() % 16));
    ScreenPicture picture;
    const auto& first = picture.update(screen.video, true);
    ASSERT_EQ(first.size(), 1u);  // everything, the first time
    EXPECT_EQ(first[0], (Rect{0, 0, 320, 200}));
    for (int round = 0; round < 40; ++round) {
        // Taken before the change: the comparison below needs both pictures, and the video holds
        // just the present one.
        const Pixels before = rendered(screen.video);
        // A few scattered pixels, a box, or a palette change.
        if (round % 5 == 4) {
            // Rounds 4, 9 and so on to 39 come here. The entry may be given the value it already
            // had; then no pixel differs and the loop below asks for nothing.
            screen.video.set_palette_entry(static_cast<int>(random() % 16),
                                           static_cast<int>(random() % 16));
        } else {
            for (int i = 0; i < 12; ++i)
                screen.set_attribute(static_cast<int>(random() % 320),
                                     static_cast<int>(random() % 200),
                                     static_cast<int>(random() % 16));
        }
        const std::vector<Rect> changes = picture.update(screen.video, true);
        const Pixels after = rendered(screen.video);
        // Three iterators give pixels() no end of its own, so it must hold at least the 64,000
        // pixels of the rendered screen.
        ASSERT_TRUE(std::equal(after.begin(), after.end(), picture.pixels())) << round;
        // Overlapping rectangles are counted twice, so this is never less than the area covered.
        int told = 0;
        for (const Rect& r : changes)
            told += r.width * r.height;
        // Each changed pixel has to be told, but telling an unchanged one is allowed here. The
        // limit below stops an answer of the whole screen from passing.
        for (int y = 0; y < pc::screen_height; ++y)
            for (int x = 0; x < pc::screen_width; ++x)
                if (before[static_cast<std::size_t>(y * 320 + x)] !=
                    after[static_cast<std::size_t>(y * 320 + x)]) {
                    ASSERT_TRUE(covered(changes, x, y)) << round << ": " << x << ", " << y;
                }
        // Twelve pixels at most change in such a round, and 16,000 is the limit. Palette rounds
        // are left out, since one attribute may be scattered over the whole screen.
        if (round % 5 != 4) {
            EXPECT_LT(told, 320 * 200 / 4) << round;
        }
    }
    EXPECT_TRUE(picture.update(screen.video, true).empty());
}

TEST(ScreenPicture, APaletteChangeCountsWhereItsAttributesAre) {
    ScreenFixture screen;
    screen.set_attribute(10, 20, 5);
    screen.set_attribute(300, 150, 5);
    screen.set_attribute(100, 100, 7);
    ScreenPicture picture;
    // Takes the first answer, which is the whole screen, out of the way; otherwise (100, 100)
    // would be covered below.
    picture.update(screen.video, true);
    screen.video.set_palette_entry(5, 14);
    const std::vector<Rect> changes = picture.update(screen.video, true);
    EXPECT_TRUE(covered(changes, 10, 20));
    EXPECT_TRUE(covered(changes, 300, 150));
    // This pixel has attribute 7, so a new colour for entry 5 leaves it as it was.
    EXPECT_FALSE(covered(changes, 100, 100));
    int told = 0;
    for (const Rect& r : changes)
        told += r.width * r.height;
    // Sixteen pixels in all for the two that changed: telling even one full row of 320 would fail.
    EXPECT_LE(told, 2 * 8);
}

TEST(ScreenPicture, TheTextScreenAndItsCursor) {
    ScreenFixture screen;
    screen.video.enter_text_mode();
    ScreenPicture picture;
    picture.update(screen.video, true);
    EXPECT_TRUE(picture.text_mode());
    EXPECT_EQ(picture.size(), (Size{640, 200}));
    screen.video.cell(3, 10).character = 'A';
    screen.video.touch();
    const std::vector<Rect> changes = picture.update(screen.video, true);
    ASSERT_FALSE(changes.empty());
    // Rows count from 1 and are 8 lines high, so row 3 takes lines (3 - 1) * 8 = 16 up to, but not
    // including, 24.
    for (const Rect& r : changes) {
        EXPECT_GE(r.y, 16);
        EXPECT_LE(r.y + r.height, 24);
    }
    screen.video.set_cursor(24, 1, true);
    EXPECT_FALSE(picture.update(screen.video, true).empty());
    EXPECT_FALSE(picture.update(screen.video, false).empty());  // blinked off
    // The cursor is already off from the update before, so asking for it off again changes
    // nothing.
    EXPECT_TRUE(picture.update(screen.video, false).empty());
}

}  // namespace
}  // namespace velvetreel::host
