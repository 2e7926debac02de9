/*
 * Checks the screen operations of the graphics mode against raw display memory, the clock and the
 * mode state. The usual path is to fill memory with seeded random bytes, copy it, work out the
 * expected bytes or picture by plain arithmetic, run one operation and compare, so that a stray
 * write shows as well as a missing one. The fixture's tests start in mode 7 on a blank page 0,
 * while the ScreenModes tests build their own machines, which begin in text mode. Refused calls
 * must raise the run-time error and leave the state checked after them as it was.
 */
#include <functional>
#include <string>

#include "pc/font.hpp"
#include "pc/render.hpp"
#include "screen_fixture.hpp"

namespace velvetreel::display {
namespace {

using Picture = std::vector<int>;

// Row-major with 320 pixels to a row, the order in which page_picture collects them; x and y must
// lie on the screen.
int& at(Picture& picture, int x, int y) {
    return picture[static_cast<std::size_t>(y * 320 + x)];
}

TEST_F(ScreenTest, PixelBitLiesWhereTheLayoutSays) {
    struct Case {
        int page, x, y, attribute;
    };
    for (const Case c : {Case{0, 0, 0, 1}, Case{0, 319, 199, 15}, Case{2, 9, 3, 6},
                         Case{7, 100, 150, 8}, Case{5, 7, 0, 13}, Case{1, 8, 1, 200}}) {
        screen.set_screen_mode(7, c.page, 0);
        const auto before = all_memory(video);
        screen.set_pixel(c.x, c.y, c.attribute);
        // An attribute that is too large is capped, not masked: 200 draws 15, where its low four
        // bits would give 8.
        const int drawn = c.attribute > 15 ? 15 : c.attribute;
        // A page spans 8192 bytes of a plane and a row 40. Page 2, x 9, y 3 is byte 16384 + 120 +
        // 1 = 16505 with bit 0x80 >> 1 = 0x40; attribute 6 sets that bit in planes 1 and 2 and
        // clears it in planes 0 and 3.
        const std::size_t byte = static_cast<std::size_t>(c.page * 8192 + c.y * 40 + c.x / 8);
        auto expected = before;
        for (int k = 0; k < 4; ++k) {
            auto& b = expected[static_cast<std::size_t>(k) * 65536 + byte];
            const auto bit = static_cast<std::uint8_t>(0x80 >> (c.x % 8));
            b = static_cast<std::uint8_t>((drawn >> k) & 1 ? (b | bit) : (b & ~bit));
        }
        EXPECT_EQ(all_memory(video), expected) << c.page << " " << c.x << "," << c.y;
        EXPECT_EQ(screen.read_pixel(c.x, c.y), drawn);
        screen.reset_pixel(c.x, c.y);
        EXPECT_EQ(screen.read_pixel(c.x, c.y), 0);
    }
}

TEST_F(ScreenTest, ReadPixelOffTheScreenIsMinusOne) {
    screen.set_pixel(319, 199, 11);
    // Without a range check some of these would reach real memory: (320, 0) works out to byte 40,
    // which is the pixel (0, 1), and (0, 200) to byte 8000, just past the shown part. The last
    // pair holds the extremes of a 16-bit integer.
    const std::pair<int, int> off[] = {{320, 0}, {-1, 5}, {0, 200}, {5, -1}, {-32768, 32767}};
    for (const auto& [x, y] : off)
        EXPECT_EQ(screen.read_pixel(x, y), -1) << x << "," << y;
    EXPECT_EQ(screen.read_pixel(319, 199), 11);
}

TEST_F(ScreenTest, PixelsOffTheScreenDrawNothing) {
    // Random content matters for reset_pixel: on a blank page a stray clearing of a bit would go
    // unnoticed.
    fill_random(video, 7);
    const auto before = all_memory(video);
    screen.set_pixel(-1, 10, 15);
    screen.reset_pixel(10, 200);
    screen.set_pixel(320, 0, 15);
    screen.set_pixel(0, -1, 15);
    EXPECT_EQ(all_memory(video), before);
}

TEST_F(ScreenTest, FillBoxSortsCutsAndFillsExactly) {
    struct Case {
        int x1, y1, x2, y2;
        int left, top, right, bottom;  // what is filled; left > right: nothing
    };
    // Corners are put in order first and cut to the screen second: (8,3)-(-8,-3) becomes x -8 to
    // 8, y -3 to 3, and then x 0 to 8, y 0 to 3. The other cases have edges inside a byte, on its
    // borders and across two bytes (x 7 to 8), and one box wholly outside each side of the screen.
    const Case cases[] = {
        {8, 3, -8, -3, 0, 0, 8, 3},
        {-8, -3, 327, 202, 0, 0, 319, 199},
        {1, 209, 8, 214, 1, 0, 0, 0},
        {3, 5, 5, 9, 3, 5, 5, 9},
        {8, 0, 15, 0, 8, 0, 15, 0},
        {7, 10, 8, 12, 7, 10, 8, 12},
        {317, 190, 100, 150, 100, 150, 317, 190},
        {0, 0, 319, 0, 0, 0, 319, 0},
        {-5, 50, -1, 60, 1, 0, 0, 0},
        {320, 50, 400, 60, 1, 0, 0, 0},
        {13, -20, 13, -1, 1, 0, 0, 0},
        {150, 199, 150, 199, 150, 199, 150, 199},
    };
    // 0 clears and 15 sets the bit in all four planes; 9 and 6 use opposite planes, so a fill that
    // mixes up planes shows.
    for (const int attribute : {0, 9, 6, 15}) {
        for (const Case& c : cases) {
            // Each case starts from the same noise, so an earlier box cannot hide a pixel that
            // this one fails to draw.
            fill_random(video, 99);
            Picture expected = page_picture(video, 0);
            for (int y = c.top; y <= c.bottom && c.left <= c.right; ++y)
                for (int x = c.left; x <= c.right; ++x)
                    at(expected, x, y) = attribute;
            // The page picture ends at byte 7999. This range adds the unshown bytes of page 0 and
            // the pages 1 to 7, as plane 0 holds them.
            const auto other_pages_before =
                std::vector<std::uint8_t>(video.plane(0) + 8000, video.plane(0) + 65536);
            screen.fill_box(c.x1, c.y1, c.x2, c.y2, attribute);
            EXPECT_EQ(page_picture(video, 0), expected)
                << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ") attribute "
                << attribute;
            EXPECT_EQ(std::vector<std::uint8_t>(video.plane(0) + 8000, video.plane(0) + 65536),
                      other_pages_before);
        }
    }
}

TEST_F(ScreenTest, FillBoxAboveFifteenDrawsFifteen) {
    // Capped as for a single pixel; the low four bits of 99 would give 3.
    screen.fill_box(10, 10, 20, 20, 99);
    EXPECT_EQ(screen.read_pixel(15, 15), 15);
}

TEST_F(ScreenTest, FillBoxCostScalesWithThePixelsOfTheCutBox) {
    const auto& costs = machine.costs();
    struct Case {
        int x1, y1, x2, y2;
        std::int64_t pixels;
    };
    // Pixels are counted after the cut: (-10,-10)-(9,0) keeps ten columns of row 0, so 10 pixels.
    // A box wholly off the screen draws nothing but still costs box_ns.
    for (const Case c : {Case{0, 0, 9, 9, 100}, Case{-10, -10, 9, 0, 10},
                         Case{-8, -3, 327, 202, 64000}, Case{1, 209, 8, 214, 0}}) {
        const auto before = machine.now_ns();
        screen.fill_box(c.x1, c.y1, c.x2, c.y2, 4);
        EXPECT_EQ(machine.now_ns() - before, costs.box_ns + c.pixels * costs.box_pixel_ns)
            << c.pixels;
    }
}

TEST_F(ScreenTest, ClearPageBlanksTheShownBytesOfTheActivePageOnly) {
    fill_random(video, 3);
    // Page 2 is active while page 0 is shown, so clearing the visible page by mistake would fail
    // the comparison.
    screen.set_screen_mode(7, 2, 0);
    screen.move_text_cursor(9, 9);
    auto expected = all_memory(video);
    // A page has 8192 bytes in a plane but shows 200 * 40 = 8000. The remaining 192 must keep
    // their random content.
    for (int k = 0; k < 4; ++k)
        std::fill_n(expected.begin() + k * 65536 + 2 * 8192, 8000, 0);
    screen.clear_page();
    EXPECT_EQ(all_memory(video), expected);
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(ScreenTest, CopyPageCopiesEveryByteOfEveryPlane) {
    fill_random(video, 11);
    // The active page 3 and the visible page 2 take no part in the copy from 1 to 6, so the checks
    // below show that neither page nor the cursor is moved by it.
    screen.set_screen_mode(7, 3, 2);
    screen.move_text_cursor(4, 6);
    auto expected = all_memory(video);
    // Unlike clearing, copying takes the full 8192 bytes of a page, the unshown ones included.
    for (int k = 0; k < 4; ++k)
        std::copy_n(expected.begin() + k * 65536 + 1 * 8192, 8192,
                    expected.begin() + k * 65536 + 6 * 8192);
    screen.copy_page(1, 6);
    EXPECT_EQ(all_memory(video), expected);
    EXPECT_EQ(screen.active_page(), 3);
    EXPECT_EQ(video.visible_page(), 2);
    EXPECT_EQ(screen.cursor_row(), 4);
    EXPECT_EQ(screen.cursor_column(), 6);
}

TEST_F(ScreenTest, CopyPageToItselfDoesNothingAndBeyondTheLastPageFails) {
    fill_random(video, 12);
    const auto before = all_memory(video);
    screen.copy_page(0, 0);
    EXPECT_EQ(all_memory(video), before);
    // Source and target are both checked before a byte moves; memory is compared again after the
    // three refusals.
    expect_illegal_function_call([&] { screen.copy_page(0, 8); }, "0 to 8");
    expect_illegal_function_call([&] { screen.copy_page(8, 0); }, "8 to 0");
    expect_illegal_function_call([&] { screen.copy_page(-1, 0); }, "-1 to 0");
    EXPECT_EQ(all_memory(video), before);
}

TEST_F(ScreenTest, CopyingTheVisiblePageChangesWhatIsShown) {
    const auto before = video.generation();
    // Page 7 is hidden, so writing to it must leave the counter alone. The copy back then puts
    // identical bytes on page 0, and the counter must rise all the same: what counts is a write to
    // the visible page, not a difference in content.
    screen.copy_page(0, 7);
    EXPECT_EQ(video.generation(), before);
    screen.copy_page(7, 0);
    EXPECT_GT(video.generation(), before);
}

TEST(ScreenModes, DisplayMemoryDecidesWhichPagesExist) {
    struct Case {
        pc::VideoConfig config;
        int mode, active, visible;
        bool works;
    };
    // A page takes 4 * 8 KB = 32 KB, so 256 KB holds pages 0 to 7, 192 KB pages 0 to 5, 128 KB
    // pages 0 to 3 and 64 KB pages 0 and 1. Both the active and the visible page must exist: with
    // 192 KB the pair 5, 6 fails because of 6 alone. The CGA and MDA cases fail although they have
    // 256 KB. Mode 256 would turn into the text mode 0 if it were cut to one byte.
    const Case cases[] = {
        {{pc::AdapterKind::vga, 256}, 7, 7, 7, true},
        {{pc::AdapterKind::vga, 128}, 7, 7, 7, false},
        {{pc::AdapterKind::vga, 128}, 7, 3, 3, true},
        {{pc::AdapterKind::ega, 192}, 7, 5, 6, false},
        {{pc::AdapterKind::ega, 192}, 7, 5, 5, true},
        {{pc::AdapterKind::ega, 64}, 7, 1, 0, true},
        {{pc::AdapterKind::ega, 64}, 7, 0, 2, false},
        {{pc::AdapterKind::cga, 256}, 7, 0, 0, false},
        {{pc::AdapterKind::mda, 256}, 7, 0, 0, false},
        {{pc::AdapterKind::vga, 256}, 1, 0, 0, false},
        {{pc::AdapterKind::vga, 256}, 256, 0, 0, false},
        {{pc::AdapterKind::vga, 256}, 7, -1, 0, false},
        {{pc::AdapterKind::vga, 256}, 9, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A fresh machine for each case, because a refused call is expected to leave the display
        // in the text mode it started in.
        testing::TestHost host;
        pc::Machine machine{pc::MachineConfig{c.config, {}, 1.0}, host};
        Screen screen{machine};
        const std::string what = "mode " + std::to_string(c.mode) + " pages " +
                                 std::to_string(c.active) + "," + std::to_string(c.visible) +
                                 " with " + std::to_string(c.config.memory_kb) + " KB";
        if (c.works) {
            EXPECT_NO_THROW(screen.set_screen_mode(c.mode, c.active, c.visible)) << what;
            EXPECT_EQ(machine.video().mode(), pc::VideoMode::graphics) << what;
            EXPECT_EQ(screen.active_page(), c.active) << what;
            EXPECT_EQ(machine.video().visible_page(), c.visible) << what;
        } else {
            expect_illegal_function_call(
                [&] { screen.set_screen_mode(c.mode, c.active, c.visible); }, what);
            EXPECT_EQ(machine.video().mode(), pc::VideoMode::text)
                << what << ": the display stays in text";
        }
    }
}

TEST_F(ScreenTest, ChangingOnlyThePagesKeepsPicturePaletteAndMaskButResetsTheTextColour) {
    fill_random(video, 5);
    screen.set_palette(2, 9);
    screen.set_text_colour(3);
    const auto before = all_memory(video);
    // The mode is already 7, so this call must not clear memory or reset the palette as entering
    // from text mode does. It does put the text colour back to 15.
    screen.set_screen_mode(7, 1, 0);
    EXPECT_EQ(all_memory(video), before);
    EXPECT_EQ(video.palette()[2], 9);
    EXPECT_EQ(screen.text_colour(), 15);
    EXPECT_EQ(screen.active_page(), 1);
    EXPECT_EQ(video.visible_page(), 0);
}

TEST_F(ScreenTest, APageBeyondTheMemoryLeavesTheModeAsItWas) {
    screen.set_screen_mode(7, 2, 1);
    // A successful call would reset this to 15, so finding 4 afterwards shows that the refusal
    // came before the change of colour as well as of pages.
    screen.set_text_colour(4);
    expect_illegal_function_call([&] { screen.set_screen_mode(7, 8, 0); }, "page 8");
    EXPECT_EQ(screen.active_page(), 2);
    EXPECT_EQ(video.visible_page(), 1);
    EXPECT_EQ(screen.text_colour(), 4);
}

TEST_F(ScreenTest, EnteringTheGraphicsModeAfreshClearsEverything) {
    fill_random(video, 8);
    screen.set_palette(1, 4);
    screen.move_text_cursor(3, 3);
    // Passing through text mode is what makes the next mode 7 a fresh start. Without this step the
    // call would count as a mere change of pages and keep the random bytes.
    screen.set_screen_mode(0, 0, 0);
    EXPECT_TRUE(host.left_graphics);
    EXPECT_EQ(video.mode(), pc::VideoMode::text);
    screen.set_screen_mode(7, 0, 0);
    EXPECT_EQ(all_memory(video), std::vector<std::uint8_t>(4 * 65536, 0));
    EXPECT_EQ(video.palette()[1], 1);
    EXPECT_EQ(video.map_mask(), 15);
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenModes, TextModeAgainDoesNothingAndLeavingGraphicsIsAnnounced) {
    testing::TestHost host;
    pc::Machine machine{pc::MachineConfig{}, host};
    Screen screen{machine};
    // A marker: asking for text mode while already in it must neither blank the cells nor tell the
    // host. Leaving graphics does both, and also returns to page 0 from page 7.
    machine.video().cell(1, 1) = {'Q', 0x0F};
    screen.set_screen_mode(0, 0, 0);
    EXPECT_FALSE(host.left_graphics);
    EXPECT_EQ(machine.video().cell(1, 1).character, 'Q');
    screen.set_screen_mode(7, 7, 7);
    screen.set_screen_mode(0, 0, 0);
    EXPECT_TRUE(host.left_graphics);
    EXPECT_EQ(machine.video().cell(1, 1), (pc::TextCell{' ', 0x07}));
    EXPECT_EQ(machine.video().visible_page(), 0);
    EXPECT_EQ(screen.active_page(), 0);
}

TEST(ScreenModes, DrawingNeedsTheGraphicsMode) {
    testing::TestHost host;
    pc::Machine machine{pc::MachineConfig{}, host};
    Screen screen{machine};
    // The header says 1 by 1, and these 16 bytes exceed the 8 such a sprite needs. The other
    // arguments below are in range too, which leaves the text mode as the reason for each failure.
    std::array<std::uint16_t, 8> buffer{1, 1, 0, 0};
    const std::pair<std::string, std::function<void()>> operations[] = {
        {"clear_page", [&] { screen.clear_page(); }},
        {"set_pixel", [&] { screen.set_pixel(1, 1, 1); }},
        {"read_pixel", [&] { screen.read_pixel(1, 1); }},
        {"fill_box", [&] { screen.fill_box(1, 1, 2, 2, 1); }},
        {"grab_sprite", [&] { screen.grab_sprite(0, 0, 0, 0, buffer); }},
        {"put_sprite", [&] { screen.put_sprite(0, 0, buffer); }},
        {"copy_page", [&] { screen.copy_page(0, 1); }},
        {"move_text_cursor", [&] { screen.move_text_cursor(1, 1); }},
        {"print_text", [&] { screen.print_text("A", false); }},
    };
    for (const auto& [name, operation] : operations)
        expect_illegal_function_call(operation, name);
}

TEST_F(ScreenTest, PaletteEntriesChangeEveryPageAtOnce) {
    screen.fill_box(0, 0, 9, 9, 13);
    screen.set_screen_mode(7, 2, 0);
    screen.fill_box(0, 0, 9, 9, 13);
    screen.set_palette(13, 14);
    pc::ScreenImage image;
    for (const int page : {0, 2}) {
        screen.set_screen_mode(7, 2, page);
        pc::render_screen(video, image);
        // The rendered pixel still holds attribute 13; the colour comes from the palette that goes
        // with the image. That is why one palette change recolours what was already drawn on both
        // pages.
        EXPECT_EQ(image.pixels[5 * 320 + 5], 13);
        EXPECT_EQ(image.palette[13], (pc::Rgb{255, 255, 85})) << "page " << page << " shows yellow";
    }
}

TEST_F(ScreenTest, PaletteArgumentsOutOfRange) {
    screen.set_palette(4, 6);
    const auto palette = video.palette();
    const std::pair<int, int> bad[] = {{3, 16}, {16, 3}, {-1, 3}, {3, -2}};
    for (const auto& [attribute, colour] : bad) {
        // Structured bindings cannot be captured by a lambda before C++20, so the values are
        // copied under plain names.
        expect_illegal_function_call([&, a = attribute, c = colour] { screen.set_palette(a, c); },
                                     std::to_string(attribute) + "," + std::to_string(colour));
    }
    // Colour -1 means leave the entry as it is. With it even attribute 20 is accepted, though 16
    // is refused with a real colour.
    screen.set_palette(20, -1);
    screen.set_palette(4, -1);
    EXPECT_EQ(video.palette(), palette);
}

TEST_F(ScreenTest, TextColourAndCursorRanges) {
    for (const int colour : {16, -1, 255})
        expect_illegal_function_call([&] { screen.set_text_colour(colour); },
                                     std::to_string(colour));
    EXPECT_EQ(screen.text_colour(), 15);
    // Rows run from 1 to 25 and columns from 1 to 40; each pair is one step beyond one of these
    // limits.
    const std::pair<int, int> bad[] = {{0, 1}, {26, 1}, {1, 0}, {1, 41}};
    for (const auto& [row, column] : bad)
        expect_illegal_function_call([&, r = row, c = column] { screen.move_text_cursor(r, c); },
                                     std::to_string(row) + "," + std::to_string(column));
    EXPECT_EQ(screen.cursor_row(), 1);
    screen.move_text_cursor(25, 40);
    EXPECT_EQ(screen.cursor_row(), 25);
    EXPECT_EQ(screen.cursor_column(), 40);
}

TEST_F(ScreenTest, EachPageKeepsItsOwnTextCursor) {
    screen.move_text_cursor(5, 6);
    // Page 1 has not been printed on, so its cursor is still at the top left. Going back to page 0
    // must find row 5, column 6, and page 1 must then remember column 3, after its two characters.
    screen.set_screen_mode(7, 1, 0);
    EXPECT_EQ(screen.cursor_row(), 1);
    screen.print_text("ab", false);
    screen.set_screen_mode(7, 0, 0);
    EXPECT_EQ(screen.cursor_row(), 5);
    EXPECT_EQ(screen.cursor_column(), 6);
    screen.set_screen_mode(7, 1, 0);
    EXPECT_EQ(screen.cursor_column(), 3);
}

TEST_F(ScreenTest, PrintedGlyphsTakeTheTextColourOnABlankCell) {
    // On a field of 15 both halves of a glyph show: unlit dots must become 0, and lit ones 12, for
    // which planes 0 and 1 have to be cleared.
    screen.fill_box(0, 0, 319, 199, 15);
    screen.set_text_colour(12);
    screen.move_text_cursor(2, 3);
    screen.print_text("A", false);
    const pc::Glyph& a = pc::glyph('A');
    for (int gy = 0; gy < 8; ++gy)
        for (int gx = 0; gx < 8; ++gx)
            EXPECT_EQ(screen.read_pixel(16 + gx, 8 + gy),
                      (a[static_cast<std::size_t>(gy)] & (0x80 >> gx)) ? 12 : 0)
                << gx << "," << gy;
    EXPECT_EQ(screen.read_pixel(15, 8), 15);
    EXPECT_EQ(screen.read_pixel(24, 8), 15);
    EXPECT_EQ(screen.cursor_column(), 4);
}

TEST_F(ScreenTest, FortySpacesFillARowAndLeaveTheCursorAtColumnFortyOne) {
    for (const bool line_end : {false, true}) {
        screen.fill_box(0, 0, 319, 199, 15);
        screen.move_text_cursor(7, 1);
        // The fortieth character does not end the line. The cursor waits at column 41 of row 7
        // until another character comes, so an explicit line end leads to row 8 and not to row 9.
        screen.print_text(std::string(40, ' '), line_end);
        // Text row 7 covers y 48 to 55; its neighbours, rows 6 and 8, are scanned too and must
        // stay 15. ASSERT stops at the first wrong pixel instead of reporting up to 7680.
        for (int y = 40; y < 64; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(screen.read_pixel(x, y), y >= 48 && y <= 55 ? 0 : 15) << x << "," << y;
        EXPECT_EQ(screen.cursor_row(), line_end ? 8 : 7);
        EXPECT_EQ(screen.cursor_column(), line_end ? 1 : 41);
        if (!line_end) {
            screen.print_text("I", false);  // column 41 first ends the line
            EXPECT_EQ(screen.cursor_row(), 8);
            EXPECT_EQ(screen.cursor_column(), 2);
            EXPECT_EQ(screen.read_pixel(0, 57), 0) << "the glyph's cell is blanked";
            EXPECT_EQ(screen.read_pixel(2, 57), 15) << "the glyph's stem";
        }
    }
}

TEST_F(ScreenTest, LineEndOnTheLastRowsScrollsTheTextWindow) {
    for (const int start_row : {24, 25}) {
        fill_random(video, 21);
        const Picture before = page_picture(video, 0);
        screen.move_text_cursor(start_row, 1);
        screen.print_text("", true);
        Picture expected = before;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                at(expected, x, y) = y < 184   ? before[static_cast<std::size_t>((y + 8) * 320 + x)]
                                     : y < 192 ? 0
                                               : before[static_cast<std::size_t>(y * 320 + x)];
        EXPECT_EQ(page_picture(video, 0), expected) << "from row " << start_row;
        EXPECT_EQ(screen.cursor_row(), 24);
        EXPECT_EQ(screen.cursor_column(), 1);
    }
}

TEST_F(ScreenTest, DirectStoresGoThroughTheWriteMask) {
    // Mask 2 selects plane 1, so the first store gives pixels 8 to 15 attribute 2. Mask 12 selects
    // planes 2 and 3, where 0x0F adds 4 + 8 to the right half: pixels 12 to 15 become 14 and 8 to
    // 11 stay 2.
    screen.select_write_planes(2);
    EXPECT_EQ(video.map_mask(), 2);
    screen.store_byte(2 * 40 + 1, 0xFF);  // pixels 8-15 of row 2
    screen.store_byte(8100, 0xAA);        // among the bytes never shown
    screen.select_write_planes(12);
    screen.store_byte(2 * 40 + 1, 0x0F);
    screen.select_write_planes(15);
    for (int x = 8; x < 16; ++x)
        EXPECT_EQ(screen.read_pixel(x, 2), x < 12 ? 2 : 14) << x;
    EXPECT_EQ(screen.read_pixel(7, 2), 0);
    // The store at 8100 must reach plane 1 alone, which only a look at raw memory can show, as no
    // pixel displays that byte.
    EXPECT_EQ(video.plane(1)[8100], 0xAA);
    EXPECT_EQ(video.plane(0)[8100], 0);
}

// A handler that abandons the operation, as the program's quick exit does.
struct Abandon {};
class AbandoningHandler : public pc::AttentionHandler {
  public:
    void attend(pc::Machine&) override { throw Abandon{}; }
};

TEST_F(ScreenTest, EveryOperationPassesAStepBoundaryFirst) {
    AbandoningHandler handler;
    machine.set_attention_handler(&handler);
    // Requested once, ahead of the whole table: the throw from one operation must leave the
    // request standing for the next.
    machine.request_quit();
    // A valid 1 by 1 sprite. Grabbing from the blank page would store zeros, so the set bits
    // reveal whether grab_sprite got as far as writing.
    std::array<std::uint16_t, 8> buffer{1, 1, 0xFFFF, 0xFFFF};
    const auto before = all_memory(video);
    const std::pair<std::string, std::function<void()>> operations[] = {
        {"set_screen_mode", [&] { screen.set_screen_mode(7, 1, 1); }},
        {"clear_page", [&] { screen.clear_page(); }},
        {"set_pixel", [&] { screen.set_pixel(1, 1, 1); }},
        {"reset_pixel", [&] { screen.reset_pixel(1, 1); }},
        {"read_pixel", [&] { screen.read_pixel(1, 1); }},
        {"fill_box", [&] { screen.fill_box(1, 1, 2, 2, 1); }},
        {"grab_sprite", [&] { screen.grab_sprite(0, 0, 0, 0, buffer); }},
        {"put_sprite", [&] { screen.put_sprite(0, 0, buffer); }},
        {"copy_page", [&] { screen.copy_page(1, 0); }},
        {"set_palette", [&] { screen.set_palette(1, 2); }},
        {"set_text_colour", [&] { screen.set_text_colour(1); }},
        {"move_text_cursor", [&] { screen.move_text_cursor(2, 2); }},
        {"print_text", [&] { screen.print_text("A", true); }},
        {"select_write_planes", [&] { screen.select_write_planes(1); }},
        {"store_byte", [&] { screen.store_byte(0, 0xFF); }},
    };
    for (const auto& [name, operation] : operations)
        EXPECT_THROW(operation(), Abandon) << name;
    // Each throw has to come before its operation takes effect, so memory, buffer, page, palette,
    // mask and cursor are all still as SetUp left them.
    EXPECT_EQ(all_memory(video), before);
    EXPECT_EQ(buffer[2], 0xFFFF);
    EXPECT_EQ(screen.active_page(), 0);
    EXPECT_EQ(video.palette()[1], 1);
    EXPECT_EQ(video.map_mask(), 15);
    EXPECT_EQ(screen.cursor_row(), 1);
}

}  // namespace
}  // namespace velvetreel::display
