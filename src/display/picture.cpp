#include "display/picture.hpp"

#include <stdexcept>

namespace velvetreel::display {
void load_plane_file(Screen&, const std::filesystem::path&) { throw std::logic_error("not built yet"); }
std::filesystem::path choose_data_directory(std::span<const std::filesystem::path> d) { return d.empty() ? "." : d[0]; }
void load_scene_picture(Screen&, SpriteTable&, const std::filesystem::path&, const StepRunner&) {}
}  // namespace velvetreel::display
