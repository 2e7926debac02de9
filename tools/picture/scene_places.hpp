// Where things lie in the scene: the sprite table's rectangles and the places the show uses, as
// outlines and names for the sheet and the blank template.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "picture_format.hpp"

namespace velvetreel::picture {

struct Place {
    std::string_view name;
    int x1, y1, x2, y2;  // corners included
    enum class Kind { sheet_sprite, scene_sprite, put_place, show_area } kind;
};

// Every sprite's cut rectangle, every put place, the flame box, the star band.
std::vector<Place> scene_places();

// The dark-room palette of the ending and the two pairings of the room-light flicker.
inline constexpr Palette dark_room_palette = {0, 0, 0, 9, 0, 0, 8, 8, 0, 1, 2, 3, 4, 0, 6, 7};
inline constexpr Palette flicker_palette_a = {0, 1, 2, 3, 4, 7, 6, 7, 8, 9, 10, 11, 12, 14, 14, 15};
inline constexpr Palette flicker_palette_b = {0, 1, 2, 3, 4, 14, 6, 7, 8, 9, 10, 11, 12, 7, 14, 15};

// The picture at `scale` times its size with every place outlined and named in the 8 x 8 font.
void write_sheet_png(const std::filesystem::path& file, const Picture& picture, int scale);
// A 320 x 200 16-colour PNG to paint a new scene on: black with every place outlined.
Picture blank_template();

}  // namespace velvetreel::picture
