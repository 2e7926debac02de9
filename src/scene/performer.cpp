#include "scene/performer.hpp"

namespace velvetreel::scene {
void put_at_place(flow::Program&, display::Sprite) {}
void mouth_hold_step(flow::Program&) {}
void eyes_step(flow::Program&) {}
void mouth_step(flow::Program&) {}
void hands_step(flow::Program&) {}
void foot_step(flow::Program&) {}
void caption_step(flow::Program&) {}
}  // namespace velvetreel::scene
