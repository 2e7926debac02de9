// The finished scene: the room, the stars and the performer at rest, with the sprite sheet in its
// top-left corner, the caption and the banner. Every sheet sprite is cut from a painting of the
// scene with that one feature changed, so each frame carries exactly the background it is put
// over. The scene is checked against the scene's rules (scene_rules.hpp) and the painter's own:
// each frame changes the scene only in its place, and the room the performer leaves looks empty.
#pragma once

#include <string>
#include <vector>

#include "painter/canvas.hpp"

namespace velvetreel::painter {

struct PaintedScene {
    Picture picture;
    int stars_in_band = 0;
    std::vector<std::string> broken;  // the rules it breaks, in plain words; none to be written
};

PaintedScene paint_scene();

}  // namespace velvetreel::painter
