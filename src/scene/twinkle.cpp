#include "scene/twinkle.hpp"

namespace velvetreel::scene {
void twinkle_start(flow::Program&) {}
void twinkle_step(flow::Program&) {}
}  // namespace velvetreel::scene
