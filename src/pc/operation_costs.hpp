// What each operation of the emulated 1989 PC costs in emulated time.
#pragma once

#include <cstdint>

namespace velvetreel::pc {

// The show has no clock of its own: its pace is the cost of its operations. These figures model
// an 8 MHz AT-class machine running a compiled BASIC runtime over an EGA/VGA card, chosen so that
// the show runs at about 18 frames a second, the candle's flare is a brief flash and the closing
// wipe takes under two seconds. Every cost of the machine is in this one table.
struct OperationCosts {
    std::int64_t copy_page_ns = 45'000'000;    // 32 KB across the bus, four planes at once
    std::int64_t pixel_ns = 1'500'000;         // set_pixel, reset_pixel, read_pixel
    std::int64_t box_ns = 2'000'000;           // fill_box set-up
    std::int64_t box_pixel_ns = 500;           // fill_box, each pixel of the cut box
    std::int64_t sprite_ns = 2'000'000;        // grab_sprite / put_sprite set-up
    std::int64_t sprite_pixel_ns = 3'000;      // grab_sprite / put_sprite, each pixel
    std::int64_t palette_entry_ns = 500'000;   // one palette register
    std::int64_t mode_switch_ns = 20'000'000;  // set_screen_mode that changes anything
    std::int64_t clear_page_ns = 30'000'000;   // clear_page
    std::int64_t glyph_ns = 500'000;           // one character printed in the graphics mode
    std::int64_t text_character_ns = 50'000;   // one character printed in the text mode
    std::int64_t text_clear_ns = 2'000'000;    // clearing the text screen
    std::int64_t key_read_ns = 100'000;        // one keyboard read (waiting or not) or discard
    std::int64_t clock_read_ns = 200'000;      // one read of the time of day
    std::int64_t random_ns = 20'000;           // one random real
    std::int64_t plane_byte_ns = 1'000;        // one byte of a plane file stored
    std::int64_t step_ns = 10'000;             // a step with no screen work (a loop pass)
};

// The costs of a machine `multiplier` times as fast as the table above (at least 1 ns each).
OperationCosts scaled_costs(double multiplier);

}  // namespace velvetreel::pc
