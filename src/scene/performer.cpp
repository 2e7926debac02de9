/*
 * Draws the performer's parts and the caption by putting whole sprites at fixed places, with
 * counters in the shared state deciding when each part changes. Mouth and hands both look at
 * mouth_hold, so mouth_hold_step has to run before them and they change together. Random draws
 * choose the poses, so their number and order affect everything drawn later from the same
 * generator.
 */
#include "scene/performer.hpp"

#include "display/scene_layout.hpp"

namespace velvetreel::scene {

using display::Sprite;

namespace {

int rounded_pick(double value) {
    return static_cast<int>(program::round_half_even(value));
}

}  // namespace

void put_at_place(program::Program& program, Sprite sprite) {
    const display::SpriteInfo& place = display::info(sprite);
    program.screen.put_sprite(place.put_x, place.put_y, program.sprites.buffer(sprite));
}

void mouth_hold_step(program::Program& program) {
    program::SceneState& state = program.state;
    program.boundary();
    ++state.mouth_hold;
    // The hold ends at random, more likely the longer it lasts: at 1 it ends if the random value
    // is at most 0.2, at 4 if it is at most 0.8.
    if (state.mouth_hold >= 5 * program.random_real()) state.mouth_hold = 0;
}

void eyes_step(program::Program& program) {
    program::SceneState& state = program.state;
    // A long note returns before the blink counters are touched, so an interrupted blink resumes
    // at the same stage afterwards.
    if (state.long_note == 1) {
        put_at_place(program, Sprite::eyes_half);
        return;
    }
    program.boundary();
    // Only the start of a blink is random. Once the stage is 1 or more, each call moves on by one:
    // open, half, shut, half, open, and then stage 6 draws nothing and resets to 0.
    if (state.blink_stage < 1) {
        ++state.blink_wait;
        if (state.blink_wait < 15 * program.random_real()) return;
    }
    state.blink_wait = 0;
    ++state.blink_stage;
    switch (state.blink_stage) {
        case 1:
        case 5:
            put_at_place(program, Sprite::eyes_open);
            break;
        case 2:
        case 4:
            put_at_place(program, Sprite::eyes_half);
            break;
        case 3:
            put_at_place(program, Sprite::eyes_shut);
            break;
        case 6:
            state.blink_stage = 0;
            break;
        default:
            break;
    }
}

void mouth_step(program::Program& program) {
    program::SceneState& state = program.state;
    if (state.singing == -1) {
        put_at_place(program, Sprite::mouth_rest);
        return;
    }
    if (state.long_note == 1) {
        put_at_place(program, Sprite::mouth_wide);
        return;
    }
    program.boundary();
    if (state.mouth_hold != 0) return;
    if (100 * program.random_real() > 75) {
        put_at_place(program, Sprite::mouth_rest);
        return;
    }
    int pick = 0;
    double second = 0;
    do {
        program.step();
        // Rounding favours the middle shape: a random value of 0.1 gives 1.2 and pick 1, 0.5 gives
        // 2, and 0.9 gives 2.8 and pick 3. Pick 2 covers about half the range.
        pick = rounded_pick(2 * program.random_real() + 1);
        second = program.random_real();
    } while (pick == state.last_mouth && 100 * second > 25);
    state.last_mouth = static_cast<std::int16_t>(pick);
    switch (pick) {
        case 1:
            put_at_place(program, Sprite::mouth_1);
            break;
        case 2:
            put_at_place(program, Sprite::mouth_2);
            break;
        default:
            put_at_place(program, Sprite::mouth_wide);
            break;
    }
}

void hands_step(program::Program& program) {
    if (program.state.playing == -1) {
        put_at_place(program, Sprite::hands_1);
        return;
    }
    program.boundary();
    if (program.state.mouth_hold != 0) return;
    static constexpr Sprite hands[] = {Sprite::hands_1, Sprite::hands_2, Sprite::hands_3,
                                       Sprite::hands_4};
    // Random values from 0 to 1 give picks 1 to 4, hence the index pick - 1. The two outer poses
    // come up about half as often as the inner ones.
    const int pick = rounded_pick(3 * program.random_real() + 1);
    put_at_place(program, hands[pick - 1]);
}

void foot_step(program::Program& program) {
    program::SceneState& state = program.state;
    program.boundary();
    if (100 * program.random_real() > 75)
        state.foot_state = static_cast<std::int16_t>(-state.foot_state);
    // The sprite is put on every call, whether or not the foot has just changed sides.
    put_at_place(program, state.foot_state == 1 ? Sprite::foot_1 : Sprite::foot_2);
}

void caption_step(program::Program& program) {
    program::SceneState& state = program.state;
    program.boundary();
    if (state.caption_armed == 1) ++state.caption_timer;
    if (state.caption_timer == program::caption_put_time) {
        put_at_place(program, Sprite::caption);
        // Stepping past the put time keeps the caption from being put again on the next call if
        // the timer is no longer armed.
        state.caption_timer = program::caption_put_time + 1;
    }
    if (state.caption_timer == program::caption_erase_time) {
        display::fill(program.screen, display::caption_erase_box, 0);
        state.caption_timer = program::caption_rest_time;
        // Resetting the stage abandons a twinkle beyond this x, so its later stages cannot write
        // saved pixels back after the erase.
        if (state.twinkle_stage > 0 &&
            state.twinkle_x > display::caption_erase_drops_twinkle_past_x)
            state.twinkle_stage = 0;
    }
    // While still armed, the timer goes one past the rest time on each call and is brought back
    // here, so it does not keep growing.
    if (state.caption_timer > program::caption_rest_time)
        state.caption_timer = program::caption_rest_time;
}

}  // namespace velvetreel::scene
