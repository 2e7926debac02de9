// The performer: blinking eyes, singing mouth, playing hands, tapping foot, and the caption.
#pragma once

#include "display/sprites.hpp"
#include "program/program.hpp"

namespace velvetreel::scene {

// put_sprite of `sprite` at its place in the sprite table.
void put_at_place(program::Program& program, display::Sprite sprite);

void mouth_hold_step(program::Program& program);
void eyes_step(program::Program& program);
void mouth_step(program::Program& program);
void hands_step(program::Program& program);
void foot_step(program::Program& program);
void caption_step(program::Program& program);

}  // namespace velvetreel::scene
