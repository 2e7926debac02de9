// The performer in a pose: the hands, mouth, eyes and foot each in one of the positions the
// sheet's frames show; the rest of the figure and the guitar the same in every pose.
#pragma once

#include "painter/canvas.hpp"

namespace velvetreel::painter {

enum class Hands { rest, strum_up, strum_middle, strum_down };
enum class Mouth { rest, small_round, singing, wide };
enum class Eyes { open, half, shut };
enum class Foot { up, down };

struct Pose {
    Hands hands = Hands::rest;
    Mouth mouth = Mouth::rest;
    Eyes eyes = Eyes::open;
    Foot foot = Foot::down;
};

void draw_performer(Canvas& canvas, const Pose& pose);

}  // namespace velvetreel::painter
