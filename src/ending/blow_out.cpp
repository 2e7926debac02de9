#include "ending/blow_out.hpp"

#include "flow/exits.hpp"

namespace velvetreel::ending {
void play_blow_out(flow::Program& program) { flow::quick_exit(program); }
}  // namespace velvetreel::ending
