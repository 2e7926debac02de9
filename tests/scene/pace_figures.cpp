// Prints how fast the show runs in emulated time with no speed argument, how long the candle's
// flare and the closing wipe last. Figures to read, not a test: the times are the cost table's.
#include <cstdio>

#include "ending/blow_out.hpp"
#include "ending_observer.hpp"
#include "scene/frame_loop.hpp"
#include "support/show_fixture.hpp"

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

// Run on a machine 20 times slower, so that a refresh falls after every operation and the
// observer sees each phase begin and end; the times are scaled back.
void ending_pace() {
    constexpr double slowdown = 20;
    testing::Show show(1 / slowdown);
    testing::EndingObserver observer;
    observer.attach(show);
    const std::int64_t start = show.machine.now_ns();
    try {
        ending::play_blow_out(show.program);
    } catch (const program::ProgramEnd&) {
    }
    std::printf("flare (mouth, 20 steps, flame out): %.3f s emulated\n",
                seconds(observer.flare_end_ns - start) / slowdown);
    std::printf("zoom-out wipe (17 steps): %.3f s emulated\n",
                seconds(observer.wipe_end_ns - observer.wipe_start_ns) / slowdown);

    // The pauses wait on the clock, so the whole ending is timed on the machine at its speed.
    testing::Show normal;
    const std::int64_t normal_start = normal.machine.now_ns();
    try {
        ending::play_blow_out(normal.program);
    } catch (const program::ProgramEnd&) {
    }
    std::printf("whole ending, blow-out to exit: %.2f s emulated\n",
                seconds(normal.machine.now_ns() - normal_start));
}

}  // namespace

int main() {
    show_pace();
    ending_pace();
    return 0;
}
