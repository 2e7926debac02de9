/*
 * Checks the emulated adapter: four planes of memory behind a write mask, the pages, the palette,
 * the text cells and the cursor. Stores pass through the mask set by two port writes, while
 * plane() reaches the bytes directly, which lets the tests prepare and inspect memory without it.
 * Entering a mode resets the state that belongs to it. The generation number ties these together,
 * as it changes when the shown picture may have changed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "pc/video.hpp"

namespace velvetreel::pc {
namespace {

TEST(Video, DisplayMemoryIsOneAlignedBlockOfFourPlanes) {
    Video video{{}};
    const auto base = reinterpret_cast<std::uintptr_t>(video.plane(0));
    EXPECT_EQ(base % 4096, 0u);
    // Other code may index from plane 0 into the later planes, so the spacing must be exact, with
    // no padding.
    for (int k = 1; k < plane_count; ++k)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(video.plane(k)) - base, k * plane_bytes);
}

TEST(Video, PagesAndGraphicsModeFollowTheAdapter) {
    struct Case {
        AdapterKind adapter;
        int memory_kb;
        int pages;
        bool graphics;
    };
    // A page takes 8 KB in each of four planes, 32 KB together, so 192 KB give 6 pages. The count
    // depends on the memory alone, even for the adapters without the graphics mode.
    for (const Case c :
         {Case{AdapterKind::vga, 256, 8, true}, Case{AdapterKind::ega, 128, 4, true},
          Case{AdapterKind::ega, 192, 6, true}, Case{AdapterKind::vga, 64, 2, true},
          Case{AdapterKind::cga, 256, 8, false}, Case{AdapterKind::mda, 64, 2, false}}) {
        Video video{{c.adapter, c.memory_kb}};
        EXPECT_EQ(video.page_count(), c.pages) << c.memory_kb;
        EXPECT_EQ(video.has_graphics_mode(), c.graphics) << static_cast<int>(c.adapter);
    }
}

TEST(Video, StoredBytesGoOnlyToThePlanesOfTheMapMask) {
    Video video{{}};
    video.enter_graphics_mode();
    const std::uint32_t offset = 3 * 8192 + 123;  // page 3, row 3, byte 3
    for (int mask : {1, 2, 4, 8, 5, 15, 0}) {
        // The first port selects a register, the second writes its value; register 2 is the map
        // mask.
        video.write_port(0x3C4, 2);
        video.write_port(0x3C5, static_cast<std::uint8_t>(mask));
        EXPECT_EQ(video.map_mask(), mask);
        // Writing through plane() ignores the mask, so the planes start out equal and a plane the
        // store skipped keeps 0x11. Mask 5, for example, changes planes 0 and 2.
        for (int k = 0; k < plane_count; ++k)
            video.plane(k)[offset] = 0x11;
        video.store_byte(offset, 0xA5);
        for (int k = 0; k < plane_count; ++k)
            EXPECT_EQ(video.plane(k)[offset], (mask >> k) & 1 ? 0xA5 : 0x11)
                << "mask " << mask << " plane " << k;
        EXPECT_EQ(video.plane(0)[offset + 1], 0) << "neighbour untouched";
    }
}

TEST(Video, OnlyTheMapMaskRegisterSetsTheMask) {
    Video video{{}};
    video.write_port(0x3C4, 4);  // memory mode register, not the map mask
    video.write_port(0x3C5, 1);
    // The value went to register 4, so the mask keeps its starting value of all four planes.
    EXPECT_EQ(video.map_mask(), 15);
    video.write_port(0x3C4, 2);
    video.write_port(0x3C5, 0xF3);  // only the low four bits exist
    EXPECT_EQ(video.map_mask(), 3);
}

TEST(Video, EnteringTheGraphicsModeClearsMemoryPaletteAndMask) {
    Video video{{}};
    video.enter_graphics_mode();
    video.write_port(0x3C4, 2);
    video.write_port(0x3C5, 15);
    // 65535 is the last byte of page 7, so a clear that covered just the first page would be
    // caught.
    video.store_byte(65535, 0xFF);
    video.set_palette_entry(3, 9);
    // Register 2 is still selected from above, so the data port alone is enough to change the
    // mask.
    video.write_port(0x3C5, 4);
    video.enter_graphics_mode();
    EXPECT_EQ(video.mode(), VideoMode::graphics);
    for (int k = 0; k < plane_count; ++k)
        EXPECT_EQ(video.plane(k)[65535], 0);
    for (int a = 0; a < colour_count; ++a)
        EXPECT_EQ(video.palette()[static_cast<std::size_t>(a)], a);
    EXPECT_EQ(video.map_mask(), 15);
}

TEST(Video, EnteringTheTextModeBlanksEveryCellAndHidesTheCursor) {
    Video video{{}};
    // The cell and the cursor are set before the mode is entered, so that there is something to
    // wipe.
    video.cell(5, 7) = {'X', 0x1E};
    video.set_cursor(5, 8, true);
    video.enter_text_mode();
    EXPECT_EQ(video.mode(), VideoMode::text);
    for (const TextCell& cell : video.text_cells())
        EXPECT_EQ(cell, (TextCell{' ', 0x07}));
    EXPECT_EQ(video.cursor_row(), 1);
    EXPECT_EQ(video.cursor_column(), 1);
    EXPECT_FALSE(video.cursor_shown());
}

TEST(Video, GenerationGoesUpWhenWhatIsShownChanges) {
    struct Case {
        std::string what;
        std::function<void(Video&)> change;
        bool shows;
    };
    // The changes run with page 2 visible, which holds the bytes from 16,384 to 24,575. A change
    // counts by its effect: storing with an empty mask, or setting a value that is already there,
    // must leave the generation alone.
    const Case cases[] = {
        {"store on the visible page", [](Video& v) { v.store_byte(8192 * 2 + 5, 1); }, true},
        {"store on a hidden page", [](Video& v) { v.store_byte(8192 * 5, 1); }, false},
        {"store with an empty mask",
         [](Video& v) {
             v.write_port(0x3C4, 2);
             v.write_port(0x3C5, 0);
             v.store_byte(8192 * 2, 1);
         },
         false},
        {"palette entry changed", [](Video& v) { v.set_palette_entry(4, 12); }, true},
        {"palette entry set to what it is", [](Video& v) { v.set_palette_entry(4, 4); }, false},
        {"visible page changed", [](Video& v) { v.set_visible_page(6); }, true},
        {"visible page kept", [](Video& v) { v.set_visible_page(2); }, false},
        {"mode entered", [](Video& v) { v.enter_text_mode(); }, true},
        {"cursor moved", [](Video& v) { v.set_cursor(3, 4, false); }, true},
        {"touch of the visible page", [](Video& v) { v.touch_page(2); }, true},
        {"touch of another page", [](Video& v) { v.touch_page(1); }, false},
    };
    for (const Case& c : cases) {
        Video video{{}};
        video.enter_graphics_mode();
        video.set_visible_page(2);
        // Taken after the setup, since entering the mode and changing the page move the generation
        // themselves.
        const auto before = video.generation();
        c.change(video);
        EXPECT_EQ(video.generation() != before, c.shows) << c.what;
    }
}

}  // namespace
}  // namespace velvetreel::pc
