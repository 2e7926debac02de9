// The performer: blinking eyes, singing mouth, playing hands, tapping foot, and the caption.
#pragma once

#include "display/sprites.hpp"
#include "flow/program.hpp"

namespace velvetreel::scene {

// put_sprite of `sprite` at its place in the sprite table.
void put_at_place(flow::Program& program, display::Sprite sprite);

void mouth_hold_step(flow::Program& program);
void eyes_step(flow::Program& program);
void mouth_step(flow::Program& program);
void hands_step(flow::Program& program);
void foot_step(flow::Program& program);
void caption_step(flow::Program& program);

}  // namespace velvetreel::scene
