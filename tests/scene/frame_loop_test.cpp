// The rhythm of two short frames and one full frame, and the ending countdown.
#include <gtest/gtest.h>

#include <vector>

#include "scene/frame_loop.hpp"
#include "support/show_fixture.hpp"

namespace velvetreel::scene {
namespace {

using display::Sprite;
using testing::fill_direct;

// Runs whole frames through the show's host and judges them from hooks that look at the screen and
// the scene state between frames. Two kinds of setup are used: look_at_frames spoils what a full
// frame redraws and notes what came back, while the other tests record or preset the state
// directly. Frames count from 1, and those divisible by 3 are the full ones. The ending tests rely
// on the run stopping by itself, well before the number of frames asked for.
constexpr int sentinel_colour = 0;  // no flicker pairing ever shows colour 0
// The flame uses 15, 14, 12 and 4 on a box of 0, so a pixel still at 8 was not written by the
// frame.
constexpr int sentinel_attribute = 8;

// What one frame left behind, sampled before the host paints over the screen again.
struct FrameLook {
    bool palette_set = false;      // the light attributes were given their colours
    bool flame_box_wiped = false;  // the flame box was filled again
    bool performer_put = false;    // mouth and hands were put
    bool twinkle_stepped = false;  // the running twinkle's tick moved on
    int burn_count = 0;
    int caption_timer = 0;
};

// Before every frame the host paints over what a full frame redraws; after it, it looks what
// was redrawn.
std::vector<FrameLook> look_at_frames(int frames) {
    // The hooks below capture this show and its state by reference, so they read live values and
    // must not outlive this function.
    testing::Show show;
    program::SceneState& state = show.program.state;
    // The caption timer counts only while armed; without this it would stay at 0.
    state.caption_armed = 1;
    std::vector<FrameLook> looks;
    int tick_before = 0;
    auto paint_over = [&](pc::Machine& machine) {
        pc::Video& video = machine.video();
        video.set_palette_entry(13, sentinel_colour);
        video.set_palette_entry(5, sentinel_colour);
        // The lower edge follows the candle: with candle_top at 74 the box ends at row 75.
        fill_direct(video, 0, 146, 71, 170, state.candle_top + 1, sentinel_attribute);
        fill_direct(video, 0, 79, 84, 115, 107, sentinel_attribute);
        // The stage is put back to 2 before each frame, while the tick is left to run on and can
        // be compared.
        state.twinkle_stage = 2;  // a twinkle that never finishes, far from everything
        state.twinkle_x = 300;
        state.twinkle_y = 110;
        tick_before = state.twinkle_tick;
    };
    // The hook first runs after frame 1, so the paint for frame 1 has to be laid here.
    paint_over(show.machine);
    show.host.on_frame_finished = [&](pc::Machine& machine, int) {
        const pc::Video& video = machine.video();
        FrameLook look;
        look.palette_set =
            video.palette()[13] != sentinel_colour && video.palette()[5] != sentinel_colour;
        // Taken as wiped until one pixel still holds the sentinel; new flame pixels count as wiped
        // too.
        look.flame_box_wiped = true;
        for (int y = 71; y <= state.candle_top + 1; ++y)
            for (int x = 146; x <= 170; ++x)
                if (testing::attribute_at(video, 0, x, y) == sentinel_attribute)
                    look.flame_box_wiped = false;
        // Nobody sings or plays in this run, so the performer's put is the resting mouth and hands
        // 1.
        look.performer_put =
            show.shows_at_place(Sprite::mouth_rest) && show.shows_at_place(Sprite::hands_1);
        // The tick runs from 0 to 10 and wraps: after 10 comes (10 + 1) % 11 = 0.
        look.twinkle_stepped = state.twinkle_tick == (tick_before + 1) % 11;
        look.burn_count = state.burn_count;
        look.caption_timer = state.caption_timer;
        looks.push_back(look);
        // Painting must come after all the sampling, or the look would find its own sentinels.
        paint_over(machine);
    };
    show.run_frames(frames);
    return looks;
}

TEST(FrameRhythm, OnlyEveryThirdFrameFlickersDrawsTheFlameAndMovesThePerformer) {
    const std::vector<FrameLook> looks = look_at_frames(12);
    ASSERT_EQ(looks.size(), 12u);
    for (int frame = 1; frame <= 12; ++frame) {
        const FrameLook& look = looks[static_cast<std::size_t>(frame - 1)];
        // Frames 3, 6, 9 and 12 are full; the vector counts from 0, so frame 3 is looks[2].
        const bool full = frame % 3 == 0;
        SCOPED_TRACE(frame);
        EXPECT_EQ(look.palette_set, full);
        EXPECT_EQ(look.flame_box_wiped, full);
        EXPECT_EQ(look.performer_put, full);
    }
}

// Both counters start at 0 and gain one a frame. Twelve frames stay far below the 1200 of a
// burn-down step and the 150 at which the caption appears, so neither event disturbs the counts.
TEST(FrameRhythm, TwinkleBurnDownAndCaptionTimerAdvanceOnEveryFrame) {
    const std::vector<FrameLook> looks = look_at_frames(12);
    ASSERT_EQ(looks.size(), 12u);
    for (int frame = 1; frame <= 12; ++frame) {
        const FrameLook& look = looks[static_cast<std::size_t>(frame - 1)];
        SCOPED_TRACE(frame);
        EXPECT_TRUE(look.twinkle_stepped);
        EXPECT_EQ(look.burn_count, frame);
        EXPECT_EQ(look.caption_timer, frame);
    }
}

// The palette starts with entries 13 and 5 showing their own numbers. Frame 3 is the first to
// flicker, and as its draw is not fixed here, either pairing of 14 and 7 is accepted.
TEST(FrameRhythm, LightAttributesKeepTheirColoursUntilTheFirstFullFrame) {
    testing::Show show;
    std::vector<std::pair<int, int>> lights;
    show.host.on_frame_finished = [&](pc::Machine& machine, int) {
        lights.emplace_back(machine.video().palette()[13], machine.video().palette()[5]);
    };
    show.run_frames(3);
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_EQ(lights[0], std::make_pair(13, 5));
    EXPECT_EQ(lights[1], std::make_pair(13, 5));
    EXPECT_TRUE(lights[2] == std::make_pair(14, 7) || lights[2] == std::make_pair(7, 14));
}

TEST(FrameLoop, PageOneReceivesACopyOfPageZeroAtTheEndOfEveryFrame) {
    testing::Show show;
    bool always_equal = true;
    show.host.on_frame_finished = [&](pc::Machine& machine, int) {
        // In each plane page 1 begins page_bytes after page 0, so equal offsets are the same
        // pixels.
        for (int k = 0; k < pc::plane_count; ++k)
            for (std::size_t i = 0; i < pc::page_bytes; ++i)
                if (machine.video().plane(k)[i] != machine.video().plane(k)[pc::page_bytes + i])
                    always_equal = false;
        // Spoils all of page 1 after the comparison, so that the next frame cannot pass on an
        // earlier copy.
        testing::fill_direct(machine.video(), 1, 0, 0, 319, 199, 6);
    };
    show.run_frames(4);
    EXPECT_TRUE(always_equal);
}

// The top starts at 74 and drops on frames 1200, 2400, 3600 and 4800, reaching 78. Frame 6000
// would be the fifth drop and must leave it there.
TEST(FrameLoop, CandleBurnsDownOneRowPer1200FramesAndHoldsAt78) {
    testing::Show show;
    // One slot more than the frames, so that the frame number is the index; slot 0 stays unused.
    std::vector<int> candle_top(6001, 0);
    show.host.on_frame_finished = [&](pc::Machine&, int frame) {
        if (frame <= 6000)
            candle_top[static_cast<std::size_t>(frame)] = show.program.state.candle_top;
    };
    show.run_frames(6000);
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        // For step 1, frame 1199 still shows 74 and frame 1200 shows 75.
        EXPECT_EQ(candle_top[static_cast<std::size_t>(1200 * step - 1)], 73 + step);
        EXPECT_EQ(candle_top[static_cast<std::size_t>(1200 * step)], 74 + step);
    }
    EXPECT_EQ(candle_top[5999], 78);
    EXPECT_EQ(candle_top[6000], 78);
    // The count starts again at frame 6000 even though the candle no longer moves.
    EXPECT_EQ(show.program.state.burn_count, 0);
}

struct CountdownLook {
    int ending_count = 0;
    int singing = 0;
    int caption_timer = 0;
    bool banner = false;
    bool resting_face = false;  // hands 1 and eyes open put by the countdown
};

TEST(EndingCountdown, BannerAndSingingAtFiveSilenceAtFifteenHandOverAtThirty) {
    testing::Show show;
    // A blank entry for frame 0 makes the index equal to the frame number.
    std::vector<CountdownLook> looks(1, CountdownLook{});
    show.host.on_frame_finished = [&](pc::Machine&, int frame) {
        program::SceneState& state = show.program.state;
        // The hook runs once frame 3 is over, so the count stands at 1 until frame 6 makes it 2.
        if (frame == 3) {  // what Esc does, on the first full frame
            state.singing = -1;
            state.playing = -1;
            state.ending_count = 1;
        }
        looks.push_back({state.ending_count, state.singing, state.caption_timer,
                         show.shows_at_place(Sprite::banner),
                         show.shows_at_place(Sprite::hands_1)});
    };
    show.run_frames(200);

    // Esc on frame 3; the countdown's full frames are 6, 9, ... and count 30 falls on frame 90.
    EXPECT_EQ(show.host.last_frame_finished, 89);
    EXPECT_EQ(show.host.last_frame_started, 90);
    ASSERT_EQ(looks.size(), 90u);
    for (int frame = 4; frame <= 89; ++frame) {
        const CountdownLook& look = looks[static_cast<std::size_t>(frame)];
        // Integer division keeps the count level on short frames: frames 4 and 5 give 1, frame 6
        // gives 2, frame 15 gives 5, frame 45 gives 15 and frame 89 gives 29.
        const int count = 1 + (frame - 3) / 3;
        SCOPED_TRACE(frame);
        EXPECT_EQ(look.ending_count, count);
        EXPECT_EQ(look.singing, count >= 5 && count < 15 ? 1 : -1);
        EXPECT_EQ(look.banner, count >= 5);
        if (frame >= 6) {
            // 301 is the value at which the caption timer rests, so no caption can appear during
            // the countdown.
            EXPECT_EQ(look.caption_timer, 301);
            EXPECT_TRUE(look.resting_face);
        }
    }
}

// Both keys arrive at frame 4 and wait through the short frames 4 and 5; the full frame 6 takes
// them together. The state checked at the end shows that neither key had an effect.
TEST(EndingCountdown, KeysAreReadAndThrownAwayOnTheCountdownsFullFrames) {
    testing::Show show;
    show.program.state.ending_count = 1;
    show.host.keys_at_frames = {{4, pc::character_keystroke('Z')},
                                {4, pc::character_keystroke('X')}};
    std::vector<bool> waiting(1, false);
    show.host.on_frame_finished = [&](pc::Machine& machine, int) {
        waiting.push_back(machine.key_waiting());
    };
    show.run_frames(6);
    ASSERT_EQ(waiting.size(), 7u);
    EXPECT_TRUE(waiting[4]);
    EXPECT_TRUE(waiting[5]);
    EXPECT_FALSE(waiting[6]);  // both gone on the full frame, the second one discarded
    EXPECT_EQ(show.program.state.singing, -1);
    EXPECT_EQ(show.program.state.playing, -1);
    EXPECT_EQ(show.program.state.caption_armed, 0);
}

TEST(EndingCountdown, ReachingThirtyStartsTheBlowOutBeforeThePageCopy) {
    testing::Show show;
    // Frame 3 is the first full frame and turns 29 into 30, so frame 2 is the last to finish.
    show.program.state.ending_count = 29;
    std::vector<int> mouth_one_seen;
    // The blow-out's first put is mouth 1; page 1 must still hold frame 2's copy then.
    bool page_one_was_stale = false;
    show.host.on_refresh = [&](pc::Machine& machine) {
        // The hook runs on many refreshes; the empty check keeps only the first sight of mouth 1,
        // before a later copy could change page 1.
        if (show.program.frame == 3 && show.shows_at_place(Sprite::mouth_1) &&
            machine.video().mode() == pc::VideoMode::graphics && mouth_one_seen.empty()) {
            mouth_one_seen.push_back(1);
            page_one_was_stale = !show.shows_sprite(Sprite::mouth_1, 82, 84, 1);
        }
    };
    show.run_frames(100);
    EXPECT_EQ(show.host.last_frame_finished, 2);
    EXPECT_EQ(show.program.state.ending_count, 30);
    ASSERT_FALSE(mouth_one_seen.empty());
    EXPECT_TRUE(page_one_was_stale);
}

}  // namespace
}  // namespace velvetreel::scene
