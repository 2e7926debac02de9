// Where things lie in the scene, drawn for a painter: the sheet (the scene with every place
// outlined and named), the blank template to paint on, and the previews under the show's
// palettes.
#pragma once

#include <string_view>
#include <vector>

#include "display/scene_layout.hpp"
#include "output_files.hpp"
#include "picture_format.hpp"

namespace velvetreel::picture {

struct Place {
    std::string name;
    display::Box box;
    enum class Kind { sheet_sprite, scene_sprite, put_place, show_area } kind;
};

// Every sprite's cut rectangle, every put place, the flame box, the carve, the star band and the
// smoke's path.
std::vector<Place> scene_places();

// The picture at `scale` times its size with every place outlined and named in the 8 x 8 font.
std::vector<std::uint8_t> encode_sheet_png(const Picture& picture, int scale);
// A 320 x 200 picture to paint a new scene on: black with every place outlined.
Picture blank_template();

// Twice-size previews: scene-default.png, scene-flicker-a.png and scene-flicker-b.png (the two
// pairings of the room light), scene-dark-room.png (once the candle is out) and
// caption-on-black.png (the caption where the title card shows it).
std::vector<OutputFile> preview_files(const Picture& scene);

}  // namespace velvetreel::picture
