// Prints how fast the show runs in emulated time with no speed argument, how long the candle's
// flare and the closing wipe last. Figures to read, not a test: the times are the cost table's.
#include <cstdio>

#include "ending/blow_out.hpp"
#include "ending_observer.hpp"
#include "scene/frame_loop.hpp"
#include "show_fixture.hpp"

namespace {

using namespace velvetreel;

double seconds(std::int64_t ns) {
    return static_cast<double>(ns) / 1e9;
}

void show_pace() {
    constexpr int frames = 3000;
    testing::Show show;
    std::int64_t first_start = -1, last_end = 0;
    show.host.on_frame_starting = [&](pc::Machine& machine, int frame) {
        if (frame == 1) first_start = machine.now_ns();
    };
    show.host.on_frame_finished = [&](pc::Machine& machine, int) { last_end = machine.now_ns(); };
    show.run_frames(frames);
    const double span = seconds(last_end - first_start);
    std::printf(
        "show, no speed argument: %d frames in %.2f s emulated: %.1f frames/s, "
        "%.1f full frames/s\n",
        frames, span, frames / span, frames / 3.0 / span);
}

void ending_pace() {
    testing::Show show;
    testing::EndingObserver observer;
    observer.attach(show);
    const std::int64_t start = show.machine.now_ns();
    try {
        ending::play_blow_out(show.program);
    } catch (const flow::ProgramEnd&) {
    }
    std::printf("flare (20 steps): %.2f s emulated (to within one refresh, %.3f s)\n",
                seconds(observer.flare_end_ns - start), seconds(pc::Machine::refresh_period_ns));
    std::printf("zoom-out wipe (17 steps): %.2f s emulated (to within one refresh)\n",
                seconds(observer.wipe_end_ns - observer.wipe_start_ns));
    std::printf("whole ending, blow-out to exit: %.2f s emulated\n",
                seconds(show.machine.now_ns() - start));
}

}  // namespace

int main() {
    show_pace();
    ending_pace();
    return 0;
}
