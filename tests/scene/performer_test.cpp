// The performer: blink, mouth, hands, foot and the caption timer.
#include <gtest/gtest.h>

#include <vector>

#include "scene/performer.hpp"
#include "support/show_fixture.hpp"

namespace velvetreel::scene {
namespace {

using display::Sprite;

// Calls the performer's step functions directly, without the frame loop, and checks the state and
// the sprites they leave. Where a step draws random numbers, a copy of the generator repeats the
// expected draws in the same order, and equal generator states afterwards prove that no draw was
// added or left out. To show that a step puts nothing, a test first fills the place with a plain
// colour and looks whether it survives. Seeds are spread widely so that the different outcomes
// occur.
TEST(Caption, PutOnThe150thFrameErasedOnThe299thThenHeldAt301) {
    testing::Show show;
    testing::fill_direct(show.video(), 0, 210, 65, 295, 120, 5);  // the picture around
    show.program.state.caption_armed = 1;
    for (int frame = 1; frame <= 400; ++frame) {
        caption_step(show.program);
        SCOPED_TRACE(frame);
        const bool shown = show.shows_sprite(Sprite::caption, 219, 73);
        // The caption is visible after steps 150 to 298; step 299 already removes it.
        ASSERT_EQ(shown, frame >= 150 && frame < 299);
        if (frame >= 299) {
            // The erasing step sets the timer straight to 301, where it stays, so the remaining
            // steps neither show nor erase anything again.
            ASSERT_EQ(show.program.state.caption_timer, 301);
            for (int y = 65; y <= 120; ++y)
                for (int x = 210; x <= 295; ++x) {
                    // The erased box is 66 by 40 pixels; column 218 and row 113, just outside it,
                    // must keep colour 5.
                    const bool erased = x >= 219 && x <= 284 && y >= 73 && y <= 112;
                    ASSERT_EQ(show.pixel(x, y), erased ? 0 : 5) << x << "," << y;
                }
        }
    }
}

// 400 steps pass both the showing and the erasing point, so a timer that ran unarmed would be
// noticed.
TEST(Caption, NotArmedNothingCounts) {
    testing::Show show;
    for (int frame = 1; frame <= 400; ++frame)
        caption_step(show.program);
    EXPECT_EQ(show.program.state.caption_timer, 0);
    EXPECT_FALSE(show.shows_sprite(Sprite::caption, 219, 73));
}

// 203 and 204 pin the bound: at 204 the stage falls to 0, at 203 it stays 3. The last case checks
// that with no twinkle running the stage remains 0.
TEST(Caption, TheEraseDropsARunningTwinkleOnlyRightOfColumn203) {
    struct Case {
        int twinkle_x, stage_before, stage_after;
    };
    for (const Case c : {Case{204, 3, 0}, Case{203, 3, 3}, Case{250, 1, 0}, Case{250, 0, 0}}) {
        testing::Show show;
        program::SceneState& state = show.program.state;
        state.caption_armed = 1;
        // Starting late in the count brings the erase on the very next step, without running the
        // frames before it.
        state.caption_timer = 299;
        state.twinkle_x = static_cast<std::int16_t>(c.twinkle_x);
        state.twinkle_stage = static_cast<std::int16_t>(c.stage_before);
        caption_step(show.program);
        EXPECT_EQ(state.caption_timer, 301);
        EXPECT_EQ(state.twinkle_stage, c.stage_after) << c.twinkle_x;
    }
}

TEST(Eyes, ABlinkShowsOpenHalfShutHalfOpenAndEndsOnTheSixthFrame) {
    testing::Show show;
    program::SceneState& state = show.program.state;
    // The wait becomes 15, and 15 times a draw below 1 cannot exceed that, so no seed is needed.
    state.blink_wait = 14;  // the fifteenth idle frame always starts a blink
    const Sprite sequence[] = {Sprite::eyes_open, Sprite::eyes_half, Sprite::eyes_shut,
                               Sprite::eyes_half, Sprite::eyes_open};
    for (int frame = 0; frame < 5; ++frame) {
        eyes_step(show.program);
        EXPECT_TRUE(show.shows_at_place(sequence[frame])) << frame;
        // The starting step already shows the first picture and sets stage 1; the fifth shows the
        // last one and leaves stage 5.
        EXPECT_EQ(state.blink_stage, frame + 1);
        EXPECT_EQ(state.blink_wait, 0);
    }
    // Covers the eyes with 7, so that any sprite put by the sixth step would show at the pixel
    // read below.
    testing::fill_direct(show.video(), 0, 83, 77, 93, 83, 7);
    eyes_step(show.program);
    EXPECT_EQ(state.blink_stage, 0);
    EXPECT_EQ(show.pixel(88, 80), 7);  // nothing put on the sixth
}

TEST(Eyes, AnIdleFrameStartsABlinkWhenTheWaitReaches15TimesTheDraw) {
    for (std::uint32_t seed = 3; seed < 0xFFFFFF; seed += 0x0B1C2D) {
        for (int wait : {0, 4, 9, 13}) {
            testing::Show show;
            show.program.state.blink_wait = static_cast<std::int16_t>(wait);
            show.program.random.set_state(seed);
            // Copied before the step runs, so that it yields the same draw the step is about to
            // use.
            program::Random mirror = show.program.random;
            // With a draw of 0.6 the bound is 9: a wait of 9 becomes 10 and starts a blink, a wait
            // of 4 becomes 5 and goes on waiting.
            const bool starts = !(wait + 1 < 15 * mirror.random_real());
            eyes_step(show.program);
            EXPECT_EQ(show.program.state.blink_stage, starts ? 1 : 0) << seed << " " << wait;
            EXPECT_EQ(show.program.state.blink_wait, starts ? 0 : wait + 1);
            // An idle step that starts no blink puts no eyes at all.
            EXPECT_EQ(show.shows_at_place(Sprite::eyes_open), starts);
        }
    }
}

// During a long note both steps put a fixed shape, take no draw and leave their own memory alone,
// so that blinking and the choice of mouths carry on unchanged afterwards.
TEST(LongNote, EyesHalfMouthWideAndTheBlinkFrozen) {
    testing::Show show;
    program::SceneState& state = show.program.state;
    state.long_note = 1;
    state.singing = 1;
    state.blink_stage = 2;
    state.blink_wait = 0;
    // Shape 2 is not the wide mouth, so a step that recorded what it put would be caught.
    state.last_mouth = 2;
    const std::uint32_t random_before = show.program.random.state();
    eyes_step(show.program);
    mouth_step(show.program);
    EXPECT_TRUE(show.shows_at_place(Sprite::eyes_half));
    EXPECT_TRUE(show.shows_at_place(Sprite::mouth_wide));
    EXPECT_EQ(state.blink_stage, 2);
    EXPECT_EQ(state.last_mouth, 2);
    EXPECT_EQ(show.program.random.state(), random_before);
    state.long_note = 0;
    eyes_step(show.program);
    EXPECT_EQ(state.blink_stage, 3);  // the blink goes on where it stood
    EXPECT_TRUE(show.shows_at_place(Sprite::eyes_shut));
}

TEST(Mouth, NotSingingRestsAndAHeldMouthKeepsItsShape) {
    testing::Show show;
    program::SceneState& state = show.program.state;
    mouth_step(show.program);
    EXPECT_TRUE(show.shows_at_place(Sprite::mouth_rest));
    state.singing = 1;
    // A hold above 0 makes the singing mouth skip both the put and the draw; the 7 painted below
    // must survive.
    state.mouth_hold = 2;
    testing::fill_direct(show.video(), 0, 82, 84, 98, 89, 7);
    const std::uint32_t random_before = show.program.random.state();
    mouth_step(show.program);
    EXPECT_EQ(show.pixel(90, 86), 7);
    EXPECT_EQ(show.program.random.state(), random_before);
}

TEST(Mouth, RepeatsOfTheLastShapeAreChosenAgainWithBothDrawsOnEveryTry) {
    const Sprite shapes[] = {Sprite::mouth_1, Sprite::mouth_2, Sprite::mouth_wide};
    int rests = 0, tries_beyond_one = 0;
    for (std::uint32_t seed = 11; seed < 0xFFFFFF; seed += 0x00A3C1) {
        for (int last : {0, 1, 2, 3}) {
            testing::Show show;
            program::SceneState& state = show.program.state;
            state.singing = 1;
            state.last_mouth = static_cast<std::int16_t>(last);
            show.program.random.set_state(seed);
            program::Random mirror = show.program.random;
            mouth_step(show.program);

            // The first draw decides on a rest. A rest leaves last_mouth as it was, so the shape
            // before it still counts as the last one.
            if (100 * mirror.random_real() > 75) {
                ++rests;
                EXPECT_TRUE(show.shows_at_place(Sprite::mouth_rest));
                EXPECT_EQ(state.last_mouth, last);
            } else {
                int pick = 0, tries = 0;
                double second = 0;
                do {
                    // Rounding 2 r + 1 gives 1 to 3, with 2 about twice as likely as either end: a
                    // draw of 0.1 gives 1, 0.5 gives 2 and 0.9 gives 3.
                    pick = testing::nearest(2 * mirror.random_real() + 1);
                    // Drawn even when the pick is new. Moving it into the loop condition would
                    // skip it through short-circuiting and put the mirror out of step.
                    second = mirror.random_real();
                    ++tries;
                } while (pick == last && 100 * second > 25);
                // A repeat is accepted on a second draw of 0.25 or less. With last at 0 no pick
                // can repeat, so one try is enough.
                if (tries > 1) ++tries_beyond_one;
                EXPECT_EQ(state.last_mouth, pick) << seed;
                EXPECT_TRUE(show.shows_at_place(shapes[pick - 1])) << seed;
            }
            EXPECT_EQ(show.program.random.state(), mirror.state()) << seed << " " << last;
        }
    }
    // These two guard the test itself: without a rest and a second try among the seeds, those
    // branches would go unchecked.
    EXPECT_GT(rests, 0);
    EXPECT_GT(tries_beyond_one, 0);
}

TEST(Hands, AtRestUnlessPlayingThenANewFrameOnlyWhenTheHoldFellBack) {
    const Sprite frames[] = {Sprite::hands_1, Sprite::hands_2, Sprite::hands_3, Sprite::hands_4};
    std::vector<int> seen(4, 0);
    for (std::uint32_t seed = 5; seed < 0xFFFFFF; seed += 0x01F00F) {
        testing::Show show;
        program::SceneState& state = show.program.state;
        hands_step(show.program);
        EXPECT_TRUE(show.shows_at_place(Sprite::hands_1));

        state.playing = 1;
        // While the hold is not 0 the hands keep their frame, so the colour painted over them
        // stays.
        state.mouth_hold = 1;
        testing::fill_direct(show.video(), 0, 79, 90, 115, 107, 7);
        hands_step(show.program);
        EXPECT_EQ(show.pixel(100, 100), 7);

        state.mouth_hold = 0;
        show.program.random.set_state(seed);
        program::Random mirror = show.program.random;
        // Rounding 3 r + 1 gives 1 to 4, the two ends about half as likely as the middle ones: 0.1
        // gives 1 and 0.95 gives 4.
        const int pick = testing::nearest(3 * mirror.random_real() + 1);
        hands_step(show.program);
        EXPECT_TRUE(show.shows_at_place(frames[pick - 1])) << seed;
        ++seen[static_cast<std::size_t>(pick - 1)];
    }
    for (int count : seen)
        EXPECT_GT(count, 0);
}

// Each seed gets a new show whose foot state is -1, so one toggle gives 1. State 1 shows foot 1
// and -1 shows foot 2, and the sprite is put whether or not the state changed.
TEST(Foot, TogglesWhenTheDrawIsAbove75AndShowsItsFrameEveryTime) {
    for (std::uint32_t seed = 7; seed < 0xFFFFFF; seed += 0x02A0B1) {
        testing::Show show;
        show.program.state.playing = 1;
        show.program.random.set_state(seed);
        program::Random mirror = show.program.random;
        const bool toggles = 100 * mirror.random_real() > 75;
        foot_step(show.program);
        EXPECT_EQ(show.program.state.foot_state, toggles ? 1 : -1);
        EXPECT_TRUE(show.shows_at_place(toggles ? Sprite::foot_1 : Sprite::foot_2)) << seed;
    }
}

TEST(MouthHold, FallsBackToZeroWhenItReachesFiveTimesTheDraw) {
    for (std::uint32_t seed = 13; seed < 0xFFFFFF; seed += 0x01B2C3) {
        for (int hold : {0, 1, 2, 3, 4}) {
            testing::Show show;
            show.program.state.mouth_hold = static_cast<std::int16_t>(hold);
            show.program.random.set_state(seed);
            program::Random mirror = show.program.random;
            // With a draw of 0.5 the bound is 2.5: a hold of 1 becomes 2 and stays, a hold of 2
            // becomes 3 and falls to 0. A hold of 4 becomes 5 and falls on every draw.
            const bool falls = hold + 1 >= 5 * mirror.random_real();
            mouth_hold_step(show.program);
            EXPECT_EQ(show.program.state.mouth_hold, falls ? 0 : hold + 1) << seed;
        }
    }
}

// Draws that fall exactly on a bound: the comparisons are strict exactly where the steps say.
// (The bounds 5 r and 15 r of the hold and the blink never meet an integer exactly.)
TEST(DrawsOnTheBound, EachComparisonHasItsExactSense) {
    {  // 100 r = 75 is not above 75: the foot keeps its state
        testing::Show show;
        show.program.random.set_state(testing::random_state_before(0.75));
        foot_step(show.program);
        EXPECT_EQ(show.program.state.foot_state, -1);
    }
    {  // 100 r = 75 is not above 75: a singing shape is chosen, not the rest
        testing::Show show;
        show.program.state.singing = 1;
        show.program.random.set_state(testing::random_state_before(0.75));
        mouth_step(show.program);
        EXPECT_FALSE(show.shows_at_place(Sprite::mouth_rest));
        // The last mouth starts at 0 and a singing shape stores 1 to 3, so any other value proves
        // a shape was chosen.
        EXPECT_NE(show.program.state.last_mouth, 0);
    }
}

}  // namespace
}  // namespace velvetreel::scene
