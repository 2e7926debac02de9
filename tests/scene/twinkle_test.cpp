// The star twinkle: where it starts, how its stages run, and the exact restore.
#include <gtest/gtest.h>

#include <ostream>

#include "scene/twinkle.hpp"
#include "support/show_fixture.hpp"

namespace velvetreel::scene {
namespace {

// Every pixel of the band a star, in a pattern of the four star attributes.
int star_pattern(int x, int y) {
    // A step along a row moves one place in the list and a step down a column moves two, so a
    // pixel restored from its neighbour shows up. For example (115, 78) gives index 3, colour 15,
    // and (116, 78) gives index 0, colour 1.
    static constexpr int stars[] = {1, 3, 9, 15};
    return stars[(x + 2 * y) % 4];
}

void paint_star_field(testing::Show& show) {
    // Twinkles start at columns 115 to 315 and rows 78 to 114. With arms of three pixels they stay
    // inside this field, so any point drawn can start one.
    for (int y = 70; y <= 122; ++y)
        for (int x = 108; x <= 319; ++x)
            testing::store_attribute(show.video(), 0, x, y, star_pattern(x, y));
}

// Tries starts until one takes; the test fails if none does in many frames.
void start_a_twinkle(testing::Show& show) {
    // About one try in four takes, so 1000 tries all failing is practically impossible; the limit
    // only keeps a broken start from looping forever.
    for (int frame = 0; frame < 1000 && show.program.state.twinkle_stage == 0; ++frame)
        twinkle_start(show.program);
    ASSERT_EQ(show.program.state.twinkle_stage, 1);
}

// What a cross pixel at distance d (0 the centre) shows at stage s.
int expected_cross_pixel(int stage, int d, int saved) {
    // The cross grows to stage 5 and shrinks the same way back. At stage 4 the centre and distance
    // 1 show 15, distance 2 shows 11 and distance 3 still shows the saved pixel.
    switch (d) {
        case 0:
            return stage >= 2 && stage <= 8 ? 15 : saved;
        case 1:
            return stage >= 3 && stage <= 7 ? 15 : saved;
        case 2:
            return stage >= 4 && stage <= 6 ? 11 : saved;
        default:
            return stage == 5 ? 3 : saved;
    }
}

// A tick value to begin with and the number of steps from stage 1 until the twinkle is over.
struct TickCase {
    int tick;
    int frames;
    // GoogleTest uses this operator to print the parameter in its messages.
    friend std::ostream& operator<<(std::ostream& out, const TickCase& c) {
        return out << "tick " << c.tick << " -> " << c.frames << " frames";
    }
};

class TwinkleTiming : public ::testing::TestWithParam<TickCase> {};

TEST_P(TwinkleTiming, StagesGrowAndShrinkAndFinishAfterTheFramesTheTickAllows) {
    testing::Show show;
    paint_star_field(show);
    start_a_twinkle(show);
    program::SceneState& state = show.program.state;
    const int x = state.twinkle_x, y = state.twinkle_y;
    // Set after the start, so that the number of tries it took has no influence on the timing.
    state.twinkle_tick = static_cast<std::int16_t>(GetParam().tick);

    int frames = 0;
    int last_stage = 1;
    // The longest case takes 15 steps; 40 ends the loop if a twinkle never finishes.
    while (state.twinkle_stage != 0 && frames < 40) {
        twinkle_step(show.program);
        ++frames;
        // A finished twinkle returns to stage 0. Counting that as 9 keeps the stages rising, and
        // for 9 the expected cross is the saved picture everywhere.
        const int stage = state.twinkle_stage == 0 ? 9 : state.twinkle_stage;
        // A step may hold the stage or raise it by one. Going from 1 to 9 takes eight rises, and
        // the rest of the 13 to 15 frames are holds.
        ASSERT_TRUE(stage == last_stage || stage == last_stage + 1) << "frame " << frames;
        last_stage = stage;
        for (int d = 0; d <= 3; ++d)
            for (auto [dx, dy] : {std::pair{-d, 0}, {d, 0}, {0, -d}, {0, d}})
                ASSERT_EQ(show.pixel(x + dx, y + dy),
                          expected_cross_pixel(stage, d, star_pattern(x + dx, y + dy)))
                    << "stage " << stage << " offset " << dx << "," << dy;
    }
    EXPECT_EQ(frames, GetParam().frames);
    EXPECT_EQ(last_stage, 9);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ticks, TwinkleTiming, ::testing::Values(
    TickCase{0, 14}, TickCase{1, 15}, TickCase{2, 14}, TickCase{3, 15}, TickCase{4, 14},
    TickCase{5, 15}, TickCase{6, 14}, TickCase{7, 15}, TickCase{8, 14}, TickCase{9, 14},
    TickCase{10, 13}));
// clang-format on

TEST(Twinkle, TheTickRunsOnFromOneTwinkleToTheNext) {
    testing::Show show;
    paint_star_field(show);
    start_a_twinkle(show);
    show.program.state.twinkle_tick = 4;
    while (show.program.state.twinkle_stage != 0)
        twinkle_step(show.program);
    const int tick_after = show.program.state.twinkle_tick;
    // The tries that fail before the next start must leave the tick alone as well.
    start_a_twinkle(show);
    EXPECT_EQ(show.program.state.twinkle_tick, tick_after);
}

TEST(Twinkle, RestoresTheSavedCrossEvenWhereSomethingDrewOverIt) {
    testing::Show show;
    paint_star_field(show);
    start_a_twinkle(show);
    program::SceneState& state = show.program.state;
    const int x = state.twinkle_x, y = state.twinkle_y;
    // Stage 5 is the only one with the arms at full length, so all 13 pixels of the cross are in
    // use when the square is painted over.
    while (state.twinkle_stage != 5)
        twinkle_step(show.program);
    testing::fill_direct(show.video(), 0, x - 3, y - 3, x + 3, y + 3, 6);
    while (state.twinkle_stage != 0)
        twinkle_step(show.program);
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            // Only the cross is put back from the saved colours; the other 36 pixels of the 7 by 7
            // square keep the 6 drawn over them.
            const bool on_cross = dx == 0 || dy == 0;
            EXPECT_EQ(show.pixel(x + dx, y + dy), on_cross ? star_pattern(x + dx, y + dy) : 6)
                << dx << "," << dy;
        }
}

TEST(Twinkle, StartSavesTheNeighbourhoodAndDrawsNothing) {
    testing::Show show;
    paint_star_field(show);
    start_a_twinkle(show);
    const program::SceneState& state = show.program.state;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const int expected = star_pattern(state.twinkle_x + dx, state.twinkle_y + dy);
            EXPECT_EQ(show.pixel(state.twinkle_x + dx, state.twinkle_y + dy), expected);
            // The saved square is indexed by column first, then row, each offset shifted by 3 so
            // that -3 to 3 becomes 0 to 6.
            EXPECT_EQ(show.program.state.twinkle_saved[static_cast<std::size_t>(dx + 3)]
                                                      [static_cast<std::size_t>(dy + 3)],
                      expected);
        }
}

TEST(Twinkle, StartsAtOddsOfOneInFourAtTheDrawnPointOfTheBand) {
    testing::Show show;
    paint_star_field(show);
    for (std::uint32_t seed = 1; seed < 0xFFFFFF; seed += 0x0F3A1D) {
        // The show is shared by all seeds, so a twinkle started by the seed before must be
        // cleared. The star field stays usable because a start draws nothing.
        show.program.state.twinkle_stage = 0;
        show.program.random.set_state(seed);
        program::Random mirror;
        mirror.set_state(seed);
        twinkle_start(show.program);
        if (100 * mirror.random_real() < 75) {
            EXPECT_EQ(show.program.state.twinkle_stage, 0) << seed;
        } else {
            // The column is drawn before the row. Draws of 0.5 for both give 200 * 0.5 + 115 = 215
            // and 36 * 0.5 + 78 = 96.
            const int x = testing::nearest(200 * mirror.random_real() + 115);
            const int y = testing::nearest(36 * mirror.random_real() + 78);
            EXPECT_EQ(show.program.state.twinkle_stage, 1) << seed;
            EXPECT_EQ(show.program.state.twinkle_x, x) << seed;
            EXPECT_EQ(show.program.state.twinkle_y, y) << seed;
        }
        // A refused start takes one draw and an accepted one takes three, so a changed number of
        // draws is noticed here.
        EXPECT_EQ(show.program.random.state(), mirror.state()) << seed;
    }
}

TEST(Twinkle, APointWithoutAStarAttributeStartsNothing) {
    testing::Show show;
    for (int attribute : {0, 2, 5, 7, 11, 14}) {
        // The fill covers every possible starting point, so whichever point is drawn holds this
        // attribute.
        testing::fill_direct(show.video(), 0, 112, 75, 318, 117, attribute);
        // About 50 of the 200 tries get past the odds and reach the check of the point.
        for (int frame = 0; frame < 200; ++frame)
            twinkle_start(show.program);
        EXPECT_EQ(show.program.state.twinkle_stage, 0) << attribute;
    }
}

// Three draws in four start nothing: the first draw must reach 0.75.
TEST(Twinkle, OnlyAFirstDrawOfThreeQuartersOrMoreGoesOnToPickAPoint) {
    struct Case {
        double draw;
        bool starts;
    };
    // 0.7499 and 0.7501 close in on the bound; 0.7499 would wrongly pass if 100 r were rounded to
    // a whole number first.
    const Case cases[] = {{0.0, false},    {0.25, false},  {0.5, false}, {0.745, false},
                          {0.7499, false}, {0.7501, true}, {0.9, true},  {0.9999, true}};
    for (const Case& c : cases) {
        testing::Show show;
        paint_star_field(show);
        show.program.random.set_state(testing::random_state_before(c.draw));
        twinkle_start(show.program);
        EXPECT_EQ(show.program.state.twinkle_stage, c.starts ? 1 : 0) << c.draw;
    }
}

// 0.75 is exact in binary, so 100 r is exactly 75, which is not below 75, and the start goes
// ahead.
TEST(Twinkle, ADrawOfExactlyThreeQuartersGoesOnToPickAPoint) {
    testing::Show show;
    paint_star_field(show);
    show.program.random.set_state(testing::random_state_before(0.75));
    twinkle_start(show.program);
    EXPECT_EQ(show.program.state.twinkle_stage, 1);
}

}  // namespace
}  // namespace velvetreel::scene
