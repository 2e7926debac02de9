#include "input/help_box.hpp"

namespace velvetreel::input {
void show_help_box(flow::Program& program) { program.command_key = KeyBytes::character(13); }
}  // namespace velvetreel::input
