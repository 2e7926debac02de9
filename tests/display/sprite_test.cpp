/*
 * Checks how rectangles of the screen are grabbed into a word buffer and put back. A sprite is its
 * width and height as 16-bit words, then for each pixel row one run of whole bytes per plane,
 * planes 0 to 3 in turn. The tests build these bytes or the resulting picture pixel by pixel and
 * compare them with what grab_sprite and put_sprite produce. They also cover the exact buffer
 * size, the limits of the screen, the cost in time and the rule that a refused call changes
 * nothing.
 */
#include <string>

#include "screen_fixture.hpp"

namespace velvetreel::display {
namespace {

std::uint8_t byte_of(const std::vector<std::uint16_t>& words, std::size_t index) {
    // An even index takes the low byte of a word and an odd one the high byte, so 0x3412 yields
    // 0x12 and then 0x34, whatever the byte order of the computer running the test.
    return static_cast<std::uint8_t>(words[index / 2] >> (8 * (index % 2)));
}

// The sprite buffer bytes for a rectangle, built pixel by pixel from the planes.
std::vector<std::uint8_t> expected_sprite(const pc::Video& video, int left, int top, int right,
                                          int bottom) {
    const int w = right - left + 1;
    const int h = bottom - top + 1;
    // Rounded up to whole bytes: columns 13 to 49 are 37 pixels and take 5 bytes. With 18 rows
    // that makes 4 + 18 * 4 * 5 = 364 bytes.
    const int row_bytes = (w + 7) / 8;
    std::vector<std::uint8_t> bytes{
        static_cast<std::uint8_t>(w & 255), static_cast<std::uint8_t>(w >> 8),
        static_cast<std::uint8_t>(h & 255), static_cast<std::uint8_t>(h >> 8)};
    for (int y = top; y <= bottom; ++y)
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < row_bytes; ++i) {
                std::uint8_t b = 0;
                // The first pixel goes to bit 0x80. Past the right edge the loop stops, so spare
                // bits are zero: at width 37 the fifth byte holds 5 pixels and 3 zero bits.
                for (int j = 0; j < 8 && 8 * i + j < w; ++j)
                    if ((attribute_at(video, 0, left + 8 * i + j, y) >> k) & 1)
                        b |= static_cast<std::uint8_t>(0x80 >> j);
                bytes.push_back(b);
            }
    return bytes;
}

std::vector<std::uint8_t> bytes_of(const std::vector<std::uint16_t>& words, std::size_t count) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes.push_back(byte_of(words, i));
    return bytes;
}

TEST(SpriteSize, BytesNeeded) {
    // 203 pixels need 26 bytes per plane row, so 4 + 5 * 4 * 26 = 524. A single pixel still takes
    // a byte in each plane: 4 + 4 = 8.
    EXPECT_EQ(sprite_bytes_needed(203, 5), 524u);
    EXPECT_EQ(sprite_bytes_needed(66, 39), 1408u);
    EXPECT_EQ(sprite_bytes_needed(37, 18), 364u);
    EXPECT_EQ(sprite_bytes_needed(1, 1), 8u);
}

TEST_F(ScreenTest, GrabFailsWithoutTouchingABufferTooSmall) {
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{203, 5}, Case{66, 39}, Case{1, 1}}) {
        const std::size_t needed = sprite_bytes_needed(c.w, c.h);
        // One word short of the need, 261 words instead of 262 for 203 x 5. The marker value shows
        // that not even the width and height are stored before the refusal.
        std::vector<std::uint16_t> small(needed / 2 - 1, 0xBEEF);
        expect_illegal_function_call(
            [&] { screen.grab_sprite(10, 10, 10 + c.w - 1, 10 + c.h - 1, small); },
            std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(small, std::vector<std::uint16_t>(needed / 2 - 1, 0xBEEF));
        std::vector<std::uint16_t> exact(needed / 2);
        EXPECT_NO_THROW(screen.grab_sprite(10, 10, 10 + c.w - 1, 10 + c.h - 1, exact));
    }
}

TEST_F(ScreenTest, GrabStoresLittleEndianWordsOfPlaneRows) {
    // With mask 1 the two bytes go to plane 0 alone. In the buffer they form one word with the
    // first byte low, 0x3412, and the three other planes give zeros, which must replace the 0xFFFF
    // filled in beforehand.
    screen.select_write_planes(1);
    screen.store_byte(0, 0x12);
    screen.store_byte(1, 0x34);
    screen.select_write_planes(15);
    std::vector<std::uint16_t> buffer(6, 0xFFFF);
    screen.grab_sprite(0, 0, 15, 0, buffer);
    EXPECT_EQ(buffer, (std::vector<std::uint16_t>{16, 1, 0x3412, 0, 0, 0}));
}

TEST_F(ScreenTest, GrabReadsEveryPlaneRowAsLaidOut) {
    fill_random(video, 31);
    struct Case {
        int left, top, right, bottom;
    };
    // Left edges on and off a byte boundary, widths that do and do not fill their last byte, a
    // single pixel and the bottom right corner of the screen. The largest, 66 x 39, needs 1408 of
    // the 2002 bytes.
    for (const Case c :
         {Case{0, 0, 7, 0}, Case{13, 20, 49, 37}, Case{5, 5, 5, 5}, Case{55, 167, 257, 171},
          Case{219, 73, 284, 111}, Case{300, 190, 319, 199}, Case{3, 9, 12, 9}}) {
        std::vector<std::uint16_t> buffer(1001, 0xFFFF);
        screen.grab_sprite(c.left, c.top, c.right, c.bottom, buffer);
        const auto expected = expected_sprite(video, c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(bytes_of(buffer, expected.size()), expected) << c.left << "," << c.top;
        if (expected.size() % 2 == 0) {
            // The size is 4 plus a multiple of 4, so the sprite ends on a word: 364 bytes fill
            // words 0 to 181, and word 182 must be untouched.
            EXPECT_EQ(buffer[expected.size() / 2], 0xFFFF) << "nothing written past the sprite";
        }
    }
}

TEST_F(ScreenTest, GrabCornersMayComeInAnyOrder) {
    fill_random(video, 41);
    // The sprite fills 182 of these 301 words. Equal start values let whole buffers be compared,
    // the tail included.
    std::vector<std::uint16_t> sorted(301, 0x5A5A), reversed = sorted, upside_down = sorted,
                                                    both = sorted;
    screen.grab_sprite(105, 34, 141, 51, sorted);
    screen.grab_sprite(141, 34, 105, 51, reversed);
    screen.grab_sprite(105, 51, 141, 34, upside_down);
    screen.grab_sprite(141, 51, 105, 34, both);
    EXPECT_EQ(reversed, sorted);
    EXPECT_EQ(upside_down, sorted);
    EXPECT_EQ(both, sorted);
}

TEST_F(ScreenTest, PutReplacesTheRectangleAndNothingBesideIt) {
    struct Case {
        int left, top, right, bottom;  // grabbed from page 1
        int x, y;                      // put on page 0
    };
    // Source and target differ in their position within a byte, as in x 105 to 79 (bit 1 to bit
    // 7), or share it, as in 13 to 101. Targets include the last pixel of the screen and a sprite
    // 319 pixels wide.
    const Case cases[] = {
        {13, 20, 49, 37, 101, 60},  {16, 0, 47, 3, 3, 190},       {5, 5, 5, 5, 319, 199},
        {0, 0, 7, 7, 8, 8},         {9, 1, 17, 4, 0, 0},          {105, 34, 141, 51, 79, 90},
        {108, 25, 124, 30, 82, 84}, {55, 167, 257, 171, 55, 167}, {200, 100, 210, 100, 306, 10},
        {1, 1, 319, 2, 0, 197},
    };
    for (const Case& c : cases) {
        fill_random(video, 51);
        screen.set_screen_mode(7, 1, 0);
        std::vector<std::uint16_t> buffer(1001);
        screen.grab_sprite(c.left, c.top, c.right, c.bottom, buffer);
        // Garbage in the unused low bits of every plane row's last byte must never reach the
        // screen.
        const int w = c.right - c.left + 1, h = c.bottom - c.top + 1, row_bytes = (w + 7) / 8;
        if (w % 8 != 0)
            for (int r = 0; r < h * 4; ++r) {
                // Finds the last byte of plane row r after the 4 header bytes. At width 37, row 0
                // ends at byte 8, the low half of word 4, and 0xFF >> 5 = 0x07 sets its three
                // spare bits.
                const std::size_t last = 4 + static_cast<std::size_t>((r + 1) * row_bytes - 1);
                buffer[last / 2] |=
                    static_cast<std::uint16_t>((0xFF >> (w % 8)) << (8 * (last % 2)));
            }
        // Grabbed on page 1 and put on page 0, so the source stays intact and still supplies the
        // expected attributes.
        screen.set_screen_mode(7, 0, 0);
        auto expected = page_picture(video, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                expected[static_cast<std::size_t>((c.y + y) * 320 + c.x + x)] =
                    attribute_at(video, 1, c.left + x, c.top + y);
        const auto page_1 = page_picture(video, 1);
        screen.put_sprite(c.x, c.y, buffer);
        EXPECT_EQ(page_picture(video, 0), expected)
            << "sprite from " << c.left << "," << c.top << " put at " << c.x << "," << c.y;
        EXPECT_EQ(page_picture(video, 1), page_1);
    }
}

TEST_F(ScreenTest, PutMustLieWhollyOnTheScreen) {
    std::vector<std::uint16_t> buffer(1001);
    screen.fill_box(0, 0, 36, 17, 9);
    screen.grab_sprite(0, 0, 36, 17, buffer);  // 37 x 18
    screen.clear_page();
    fill_random(video, 61);
    struct Case {
        int x, y;
        bool fits;
    };
    // A sprite of 37 x 18 fits up to x = 320 - 37 = 283 and y = 200 - 18 = 182. One step further
    // is refused outright instead of being cut as a box is.
    for (const Case c :
         {Case{283, 0, true}, Case{284, 0, false}, Case{0, 182, true}, Case{0, 183, false},
          Case{-1, 0, false}, Case{0, -1, false}, Case{283, 182, true}}) {
        const auto before = all_memory(video);
        const std::string what = std::to_string(c.x) + "," + std::to_string(c.y);
        if (c.fits) {
            EXPECT_NO_THROW(screen.put_sprite(c.x, c.y, buffer)) << what;
            EXPECT_EQ(screen.read_pixel(c.x + 36, c.y + 17), 9) << what;
        } else {
            expect_illegal_function_call([&] { screen.put_sprite(c.x, c.y, buffer); }, what);
            EXPECT_EQ(all_memory(video), before) << what << ": nothing drawn";
        }
        // Removes the sprite just drawn; otherwise its 9s could satisfy the check of a later case.
        fill_random(video, 61);
    }
}

TEST_F(ScreenTest, PutRefusesABufferShorterThanItsOwnSize) {
    // The size in the header asks for 4 + 10 * 4 * 5 = 204 bytes, and four words are 8. The header
    // has to be checked against the buffer before data is read.
    std::vector<std::uint16_t> buffer{40, 10, 0, 0};  // says 40 x 10, holds one row's worth
    expect_illegal_function_call([&] { screen.put_sprite(0, 0, buffer); }, "short buffer");
}

TEST_F(ScreenTest, SpriteCostScalesWithItsPixels) {
    std::vector<std::uint16_t> buffer(1001);
    const auto& costs = machine.costs();
    auto before = machine.now_ns();
    screen.grab_sprite(0, 0, 36, 17, buffer);
    // The clock must advance by the fixed part plus 37 * 18 = 666 pixels. Putting costs the same,
    // with the size taken from the buffer's header.
    EXPECT_EQ(machine.now_ns() - before, costs.sprite_ns + 37 * 18 * costs.sprite_pixel_ns);
    before = machine.now_ns();
    screen.put_sprite(100, 100, buffer);
    EXPECT_EQ(machine.now_ns() - before, costs.sprite_ns + 37 * 18 * costs.sprite_pixel_ns);
}

}  // namespace
}  // namespace velvetreel::display
