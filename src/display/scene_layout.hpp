// Where things lie in the scene and the colours it is shown in: the one home of these facts,
// read by the program, the picture tool and the tests. The sprites' rectangles and places are
// in display/sprites.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velvetreel::display {

// A rectangle by its two corners, both included.
struct Box {
    int x1, y1, x2, y2;
    constexpr bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
    friend constexpr bool operator==(const Box&, const Box&) = default;
};

// --- The plane files ---------------------------------------------------------------------------
//
// Each holds one bit plane of the picture (words least significant byte first):
//
//   offset  size  field
//   0       1     kind byte, 0xFD as saved; not examined
//   1       2     segment saved from (A000h); not used
//   3       2     offset saved from; not used (the load always stores from offset 0)
//   5       2     L, the number of data bytes that follow
//   7       L     the plane's bytes; data byte i goes to byte i of the plane
inline constexpr std::size_t plane_file_header_bytes = 7;
inline constexpr std::uint8_t plane_file_kind = 0xFD;
inline constexpr std::uint16_t plane_file_segment = 0xA000;

struct PlaneFile {
    std::string_view name;
    int write_mask;  // the plane it holds, as a map mask
};
// clang-format off
inline constexpr std::array<PlaneFile, 4> plane_files = {{
    {"TAMVOREL.BLU", 1},
    {"TAMVOREL.GRN", 2},
    {"TAMVOREL.RED", 4},
    {"TAMVOREL.INT", 8},
}};
// clang-format on

// --- Areas of the scene ------------------------------------------------------------------------

// The top strip holding the sprite sheet, cleared once the sprites are cut.
inline constexpr Box sprite_sheet_area{0, 0, 287, 52};
// The caption and the banner stand here in the picture; both are cleared after the cut.
inline constexpr Box caption_area{219, 73, 284, 111};
inline constexpr Box banner_area{55, 167, 257, 171};
// The caption's erase reaches one row below the caption.
inline constexpr Box caption_erase_box{219, 73, 284, 112};
// When the caption is erased, a twinkle running right of this column is dropped where it stands:
// its cross is never restored.
inline constexpr int caption_erase_drops_twinkle_past_x = 203;

// --- The candle ----------------------------------------------------------------------------------

// The flame's base row, candle_top, starts at 74 and burns down to 78.
inline constexpr int first_candle_top = 74;
inline constexpr int last_candle_top = 78;
// The flame's pixels: x = round(spread * r + flame_x) (spread 1 in the show, wider in the
// blow-out's flare), y = round(candle_top - flame_rise * r).
inline constexpr int flame_x = 147;
inline constexpr int flame_rise = 3;
// Cleared before the flame is drawn again: from (146, 71) to (170, candle_top + 1).
inline constexpr int flame_box_left = 146;
inline constexpr int flame_box_top = 71;
inline constexpr int flame_box_right = 170;
constexpr Box flame_box(int candle_top) {
    return {flame_box_left, flame_box_top, flame_box_right, candle_top + 1};
}

// --- The stars -----------------------------------------------------------------------------------

// A twinkle is tried at x = round(star_band_width * r + star_band.x1), y = round(star_band_height
// * r + star_band.y1), where the picture has a star attribute.
inline constexpr Box star_band{115, 78, 315, 114};
inline constexpr int star_band_width = star_band.x2 - star_band.x1;   // 200
inline constexpr int star_band_height = star_band.y2 - star_band.y1;  // 36
inline constexpr std::array<int, 4> star_attributes = {1, 3, 9, 15};
constexpr bool is_star_attribute(int attribute) {
    for (const int star : star_attributes)
        if (attribute == star) return true;
    return false;
}

// --- Palettes ------------------------------------------------------------------------------------

// Attribute -> colour, as the display's palette holds it.
using Palette = std::array<std::uint8_t, 16>;
inline constexpr Palette default_palette = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The room light: attributes 13 and 5 swap between light grey (7) and yellow (14) as the
// candle flickers, and are dark in the closing titles.
inline constexpr int room_light_bright = 13;
inline constexpr int room_light_dim = 5;
struct RoomLight {
    std::uint8_t bright_colour;  // of attribute 13
    std::uint8_t dim_colour;     // of attribute 5
};
inline constexpr RoomLight flicker_high{14, 7};  // when 100 r > 50
inline constexpr RoomLight flicker_low{7, 14};
constexpr Palette with_room_light(const RoomLight& light) {
    Palette palette = default_palette;
    palette[room_light_bright] = light.bright_colour;
    palette[room_light_dim] = light.dim_colour;
    return palette;
}

// Once the candle is out; attribute 0 keeps colour 0.
// clang-format off
inline constexpr Palette dark_room_palette = {
     0,  //  0: black, unchanged
     0,  //  1
     0,  //  2
     9,  //  3
     0,  //  4
     0,  //  5
     8,  //  6
     8,  //  7: the smoke shows dark grey
     0,  //  8
     1,  //  9
     2,  // 10
     3,  // 11
     4,  // 12
     0,  // 13
     6,  // 14
     7,  // 15
};
// clang-format on
inline constexpr int smoke_attribute = 7;

// --- The smoke -----------------------------------------------------------------------------------

// The blown-out candle's smoke rises from the wick and erases every pixel it leaves to black.
// The show lets it drift where it will; this is the sky it crosses, which a scene keeps black.
inline constexpr Box smoke_area{139, 53, 160, 79};

// --- The closing titles --------------------------------------------------------------------------

// The columns the closing figure's carve blanks: x 69-112 from row 77 down to a bottom that
// rises from 101 by a row at each x past 103 that is a multiple of 3.
inline constexpr Box carve_area{69, 77, 112, 101};
constexpr int carve_bottom(int x) {
    int bottom = carve_area.y2;
    for (int column = 104; column <= x; ++column)
        if (column % 3 == 0) --bottom;
    return bottom;
}
static_assert(carve_bottom(104) == 101 && carve_bottom(105) == 100 && carve_bottom(112) == 98);

// The zoom-out wipe clears a box about the screen's middle from its corner (wipe_first_x,
// wipe_first_y) to the mirror corner, each step wider by wipe_step_x and taller by wipe_step_y
// on every side, until it reaches the screen's edge.
inline constexpr int wipe_first_x = 135;
inline constexpr int wipe_first_y = 85;
inline constexpr int wipe_step_x = 8;
inline constexpr int wipe_step_y = 3;

// The caption's places during the wipe and on the title card.
inline constexpr int caption_wipe_x = 128;
inline constexpr int caption_card_x = 132;
inline constexpr int caption_closing_y = 81;

}  // namespace velvetreel::display
