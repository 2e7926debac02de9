// The candle flame, its colour cycle, the light flicker.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "scene/candle.hpp"
#include "support/show_fixture.hpp"

namespace velvetreel::scene {
namespace {

TEST(NextFlameColour, CyclesThroughTheFourFireColoursSkippingTheEndMark) {
    testing::Show show;
    std::vector<int> colours;
    for (int i = 0; i < 10; ++i)
        colours.push_back(next_flame_colour(show.program));
    EXPECT_EQ(colours, (std::vector<int>{15, 14, 12, 4, 15, 14, 12, 4, 15, 14}));
}

TEST(NextFlameColour, OnTheEndMarkGivesWhiteAndMovesToTheSecondEntry) {
    testing::Show show;
    show.program.flame.cursor = 4;
    EXPECT_EQ(next_flame_colour(show.program), 15);
    EXPECT_EQ(show.program.flame.cursor, 1);
}

class FlameAtCandleTop : public ::testing::TestWithParam<int> {};

TEST_P(FlameAtCandleTop, PixelsOnlyInTheTwoColumnsAndFourRowsAboveTheWick) {
    const int candle_top = GetParam();
    testing::Show show;
    show.program.state.candle_top = static_cast<std::int16_t>(candle_top);
    // The picture around the candle: any leftover outside the box would show.
    testing::fill_direct(show.video(), 0, 130, 60, 190, 90, 2);
    std::set<int> columns, rows;
    for (int frame = 0; frame < 300; ++frame) {
        flicker_step(show.program);
        draw_flame(show.program);
        for (int y = 60; y <= 90; ++y)
            for (int x = 130; x <= 190; ++x) {
                const int a = show.pixel(x, y);
                const bool in_box = x >= 146 && x <= 170 && y >= 71 && y <= candle_top + 1;
                if (!in_box) {
                    ASSERT_EQ(a, 2) << x << "," << y;
                } else if (a != 0) {
                    ASSERT_TRUE(x == 147 || x == 148) << x << "," << y;
                    ASSERT_TRUE(y >= candle_top - 3 && y <= candle_top) << x << "," << y;
                    ASSERT_TRUE(a == 15 || a == 14 || a == 12 || a == 4) << a;
                    columns.insert(x);
                    rows.insert(y);
                }
            }
    }
    EXPECT_EQ(columns.size(), 2u);
    EXPECT_EQ(rows.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(BurnDown, FlameAtCandleTop, ::testing::Values(74, 75, 76, 77, 78));

// Seven pixels, each from two draws, x = 147 + r then y = 74 - 3 r, both rounded, each in the
// next colour of 15, 14, 12, 4; a later pixel covers an earlier one. The pixels of each seed were
// worked out by hand from its draws (first pair of seed 1: 0.7535, 0.4842 -> 148, 73).
TEST(DrawFlame, SevenPixelsXBeforeYEachTakingTheNextColour) {
    struct Case {
        std::uint32_t seed;
        int rows[5][2];  // rows 71-75, columns 147 and 148
    };
    // clang-format off
    const Case cases[] = {
        {0x000001, {{ 0,  0}, { 0, 15}, {12, 14}, { 0, 12}, { 0,  0}}},
        {0x123456, {{14,  0}, {12, 12}, { 0, 14}, {15,  0}, { 0,  0}}},
        {0xABCDEF, {{ 4, 15}, { 0, 12}, {14, 14}, {15,  0}, { 0,  0}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        testing::Show show;
        show.program.random.set_state(c.seed);
        show.program.screen.fill_box(146, 71, 170, 75, 0);
        draw_flame(show.program);
        for (int y = 71; y <= 75; ++y)
            for (int x = 147; x <= 148; ++x)
                EXPECT_EQ(show.pixel(x, y), c.rows[y - 71][x - 147])
                    << "seed " << c.seed << " at " << x << "," << y;
        // Two draws a pixel, no more.
        program::Random mirror;
        mirror.set_state(c.seed);
        for (int draw = 0; draw < 14; ++draw)
            mirror.random_real();
        EXPECT_EQ(show.program.random.state(), mirror.state()) << "seed " << c.seed;
    }
}

TEST(DrawFlame, ADrawOfExactlyOneHalfPutsThePixelInColumn148) {
    testing::Show show;
    // The last of the seven pixels, so that nothing draws over it: its x draw is the 13th.
    show.program.random.set_state(testing::random_state_before(0.5, 12));
    program::Random mirror = show.program.random;
    for (int i = 0; i < 12; ++i)
        mirror.random_real();
    ASSERT_EQ(mirror.random_real(), 0.5);
    const int y = testing::nearest(74 - 3 * mirror.random_real());
    draw_flame(show.program);
    EXPECT_EQ(show.pixel(148, y), 12);  // the seventh colour: 15, 14, 12, 4, 15, 14, 12
}

TEST(FlickerStep, AboveOneHalfRoom13YellowAnd5GreyOtherwiseTheOtherWayRound) {
    struct Case {
        double r;
        int colour_13, colour_5;
    };
    for (const Case c : {Case{0.5, 7, 14}, Case{0.5 + 1.0 / 16'777'216, 14, 7}, Case{0.0, 7, 14},
                         Case{0.99, 14, 7}}) {
        testing::Show show;
        show.program.state.flicker_count = 3;
        show.program.random.set_state(testing::random_state_before(c.r));
        flicker_step(show.program);
        EXPECT_EQ(show.video().palette()[13], c.colour_13) << c.r;
        EXPECT_EQ(show.video().palette()[5], c.colour_5) << c.r;
        EXPECT_EQ(show.program.state.flicker_count, 0);
    }
}

}  // namespace
}  // namespace velvetreel::scene
