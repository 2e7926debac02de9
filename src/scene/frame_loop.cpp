#include "scene/frame_loop.hpp"

#include "flow/exits.hpp"

namespace velvetreel::scene {
std::int16_t parse_speed_argument(std::string_view) { return -1; }
void read_speed_argument(flow::Program&) {}
void run_frame_loop(flow::Program& program) {
    for (;;) {
        ++program.frame;
        program.machine.mark_frame_starting(program.frame);
        program.screen.copy_page(0, 1);
        program.machine.mark_frame_finished(program.frame);
    }
}
void ending_countdown_step(flow::Program&) {}
}  // namespace velvetreel::scene
