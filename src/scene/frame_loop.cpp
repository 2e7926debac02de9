/*
 * Runs the show frame by frame until the ending countdown returns true. Twinkle, burn-down and
 * caption advance on each frame, while flame, keys and performer wait for a full one.
 */
#include "scene/frame_loop.hpp"

#include "input/commands.hpp"
#include "scene/candle.hpp"
#include "scene/performer.hpp"
#include "scene/twinkle.hpp"

namespace velvetreel::scene {

namespace {

void performer_steps(program::Program& program) {
    eyes_step(program);
    mouth_step(program);
    hands_step(program);
    if (program.state.playing == 1) foot_step(program);
}

}  // namespace

void run_frame_loop(program::Program& program, CountdownStep ending_countdown_step) {
    program::SceneState& state = program.state;
    for (;;) {
        program.step();
        ++program.frame;
        program.machine.mark_frame_starting(program.frame);

        // The bound is inclusive, so a frame_delay of 0 still makes one copy, and each further
        // unit adds another.
        for (int copy = 0; copy <= state.frame_delay; ++copy)
            program.screen.copy_page(0, 7);

        if (state.twinkle_stage < 1)
            twinkle_start(program);
        else
            twinkle_step(program);
        burn_down_step(program);

        program.boundary();
        ++state.flicker_count;
        // flicker_step sets the count back to 0, which makes every third frame a full one.
        // mouth_hold_step must precede performer_steps, because mouth and hands change freely only
        // while the hold is 0.
        if (state.flicker_count >= 3) {
            flicker_step(program);
            draw_flame(program);
            mouth_hold_step(program);
            if (state.ending_count != 0) {
                if (ending_countdown_step(program)) return;
            } else {
                input::read_command_key(program);
                input::apply_command_key(program);
            }
            performer_steps(program);
        }

        program.screen.copy_page(0, 1);
        caption_step(program);
        program.machine.mark_frame_finished(program.frame);
    }
}

}  // namespace velvetreel::scene
