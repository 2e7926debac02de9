#include "input/commands.hpp"

namespace velvetreel::input {
void assign_soft_keys(flow::Program&) {}
void read_command_key(flow::Program&) {}
void apply_command_key(flow::Program&) {}
}  // namespace velvetreel::input
