// The blow-out, the smoke and the closing titles, watched at every refresh of the display.
#include <gtest/gtest.h>

#include <set>

#include "ending/blow_out.hpp"
#include "ending/closing_titles.hpp"
#include "ending_observer.hpp"
#include "pc/font.hpp"

namespace velvetreel::ending {
namespace {

using display::Sprite;
using testing::PageImage;
using testing::Phase;

// This colour and the next differ from the flare's 15, 14, 12 and 4, the smoke's 7 and black, so a
// pixel drawn by the ending can be told from the scene.
constexpr int background = 2;
constexpr int caption_area_colour = 6;

// The scene the ending starts from: one attribute everywhere, the flame box as the last flicker
// left it, the caption and banner areas (and the row below the caption) in another attribute.
PageImage paint_scene(testing::Show& show, int candle_top) {
    // Written directly to page 0 before the observer is attached. The later boxes lie on top of
    // the background, so the order of the calls counts.
    pc::Video& video = show.video();
    testing::fill_direct(video, 0, 0, 0, 319, 199, background);
    testing::fill_direct(video, 0, 146, 71, 170, candle_top + 1, 0);
    testing::fill_direct(video, 0, 219, 73, 284, 112, caption_area_colour);
    testing::fill_direct(video, 0, 55, 167, 257, 171, caption_area_colour);
    return PageImage(video, 0);
}

// Plays the ending once from start to finish in its constructor and keeps what the observer saw.
// The scene and the random state are saved before play starts, because the tests redraw the
// expected pictures from them.
struct EndingRun {
    explicit EndingRun(int candle_top) : show(0.05) {  // a refresh after every operation
        show.program.state.candle_top = static_cast<std::int16_t>(candle_top);
        show.program.state.caption_timer = 301;
        scene_before = paint_scene(show, candle_top);
        random_at_start = show.program.random.state();
        observer.attach(show);
        // The closing titles are expected to leave by throwing ProgramEnd. If nothing is thrown,
        // the status stays at -1 and the test of the exit status fails.
        try {
            play_blow_out(show.program);
            play_closing_titles(show.program);
        } catch (const program::ProgramEnd& end) {
            exit_status = end.exit_status;
        }
    }
    testing::Show show;
    testing::EndingObserver observer;
    PageImage scene_before;
    std::uint32_t random_at_start = 0;
    int exit_status = -1;
};

bool in_sprite(Sprite s, int x0, int y0, int x, int y) {
    // The right and bottom limits are exclusive: a sprite 17 wide at x0 82 covers 82 to 98.
    return x >= x0 && x < x0 + testing::sprite_width(s) && y >= y0 &&
           y < y0 + testing::sprite_height(s);
}

class Ending : public ::testing::TestWithParam<int> {
  protected:
    static EndingRun& run(int candle_top) {
        // Both runs are built at the first call and shared by the tests of the process, which must
        // therefore only read them. A height other than 74 gets the run for 78, so a new value in
        // the suite below needs a run of its own here.
        static EndingRun at_74(74), at_78(78);
        return candle_top == 74 ? at_74 : at_78;
    }
    EndingRun& run() { return run(GetParam()); }
};

TEST_P(Ending, GoesThroughItsPhasesInOrderAndLeavesWithStatusZero) {
    EXPECT_EQ(run().exit_status, 0);
    EXPECT_TRUE(run().show.host.left_graphics);
    std::vector<std::string> names;
    for (Phase p : run().observer.phases)
        names.push_back(testing::phase_name(p));
    // Black comes twice: between the dark room and the carved figure, and again between the wipe
    // and the title card.
    EXPECT_EQ(names, (std::vector<std::string>{"flare", "dark room", "black", "carved", "wipe",
                                               "black", "title card"}));
}

TEST_P(Ending, TheFlareStaysWithinItsColumnsAndTheFourRowsAboveTheWick) {
    const int candle_top = GetParam();
    const auto& looks = run().observer.flare_looks;
    // Guards the loops below, which would pass without checking anything if no look had been
    // recorded.
    ASSERT_GT(looks.size(), 10u);
    std::set<int> columns, rows;
    for (const PageImage& look : looks) {
        // The scan is wider than the flame box on each side, so a spark that escapes the box is
        // found on the background.
        for (int y = 60; y <= 90; ++y)
            for (int x = 120; x <= 190; ++x) {
                const int a = look.at(x, y);
                const bool in_box = x >= 146 && x <= 170 && y >= 71 && y <= candle_top + 1;
                if (!in_box) {
                    ASSERT_EQ(a, background) << x << "," << y;
                } else if (a != 0) {
                    // The widest step is the twentieth, reaching 147 + 20 / 2 + 1 = 158. Rows run
                    // from three above candle_top to candle_top itself, which makes the four rows
                    // counted below.
                    ASSERT_TRUE(x >= 147 && x <= 158) << x << "," << y;
                    ASSERT_TRUE(y >= candle_top - 3 && y <= candle_top) << x << "," << y;
                    ASSERT_TRUE(a == 15 || a == 14 || a == 12 || a == 4) << a;
                    columns.insert(x);
                    rows.insert(y);
                }
            }
    }
    EXPECT_GE(*columns.rbegin(), 155);  // it spreads sideways
    EXPECT_EQ(*columns.begin(), 147);
    EXPECT_EQ(rows.size(), 4u);
    // The first mouth sprite, 17 x 6 pixels at (82, 84), must have been seen complete in at least
    // one look during the flare.
    bool mouth_one = false;
    for (const PageImage& look : looks) {
        bool all = true;
        for (int dy = 0; dy < 6; ++dy)
            for (int dx = 0; dx < 17; ++dx)
                all = all &&
                      look.at(82 + dx, 84 + dy) == testing::sprite_pixel(Sprite::mouth_1, dx, dy);
        mouth_one = mouth_one || all;
    }
    EXPECT_TRUE(mouth_one);
}

TEST_P(Ending, EachFlareStepIsSevenPixelsSpreadingByHalfAColumnAStep) {
    const int candle_top = GetParam();
    program::Random mirror;
    // Starting from the state saved before the ending, the mirror repeats its draws. Number and
    // order of the draws must match exactly, or every later position is off.
    mirror.set_state(run().random_at_start);
    static constexpr int colours[] = {15, 14, 12, 4};
    int colour = 0;
    for (int k = 1; k <= 20; ++k) {
        // Columns 146 to 170 by rows 71 to candle_top + 1, blank at the start of each step because
        // the previous sparks are wiped. With the wick at 74 that is 25 by 5.
        std::vector<std::vector<int>> box(
            25, std::vector<int>(static_cast<std::size_t>(candle_top - 69), 0));
        for (int i = 0; i < 7; ++i) {
            // Column first, then row, one draw each. In step 4 two draws of 0.25 give 0.25 * 3 +
            // 147 = 147.75, so column 148, and 74 - 0.75 = 73.25, so row 73. A later spark on the
            // same spot covers the earlier one.
            const int x = testing::nearest(mirror.random_real() * (k / 2.0 + 1) + 147);
            const int y = testing::nearest(candle_top - 3 * mirror.random_real());
            box[static_cast<std::size_t>(x - 146)][static_cast<std::size_t>(y - 71)] =
                colours[colour];
            // The colour runs on from step to step. Seven sparks move it by three places, so step
            // 1 begins with 15 and step 2 with 4.
            colour = (colour + 1) % 4;
        }
        // The display is sampled at refreshes, so it is enough that one of the recorded looks
        // matches this step.
        bool seen = false;
        for (const PageImage& look : run().observer.flare_looks) {
            bool same = true;
            for (int x = 146; x <= 170 && same; ++x)
                for (int y = 71; y <= candle_top + 1 && same; ++y)
                    same = look.at(x, y) ==
                           box[static_cast<std::size_t>(x - 146)][static_cast<std::size_t>(y - 71)];
            seen = seen || same;
        }
        EXPECT_TRUE(seen) << "flare step " << k;
    }
}

// The smoke drawn by the test itself from the same draws, frame by frame: every smoke frame's
// picture must have been on the screen.
TEST_P(Ending, EverySmokeFrameShowsTheParticlesWhereTheirDrawsTakeThem) {
    const int candle_top = GetParam();
    program::Random mirror;
    mirror.set_state(run().random_at_start);
    // 20 steps of 7 sparks with 2 draws each: 280 draws to pass over before the smoke begins.
    for (int i = 0; i < 20 * 7 * 2; ++i)
        mirror.random_real();  // the flare's draws

    std::vector<std::vector<int>> canvas(320, std::vector<int>(200, 0));
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 200; ++y)
            canvas[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
                run().scene_before.at(x, y);
    // The smoke starts over a flame box that has been cleared to black. The canvas is indexed by x
    // first, then y.
    for (int x = 146; x <= 170; ++x)
        for (int y = 71; y <= candle_top + 1; ++y)
            canvas[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = 0;
    auto at = [&](int x, int y) -> int& {
        return canvas[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
    };

    struct Particle {
        int x, y, drift;
    };
    std::vector<Particle> particles;
    for (int p = 0; p < 15; ++p) {
        Particle particle{};
        particle.x = testing::nearest(mirror.random_real() + 147);
        // Drawn in a statement of its own, since C++ leaves open which operand of a subtraction is
        // evaluated first. The rounded difference gives a drift of -1, 0 or 1.
        const double first = mirror.random_real();
        particle.drift = testing::nearest(first - mirror.random_real());
        // Draws from 0 to 1 place the particle between one row below candle_top and four rows
        // above it.
        particle.y = testing::nearest(candle_top + (1 - 5 * mirror.random_real()));
        particles.push_back(particle);
    }
    for (int frame = 1; frame <= 55; ++frame) {
        // From frame 41 on, one more particle vanishes per frame: frame 41 hides the first, and
        // frame 55 has a threshold of 15 and hides them all.
        const int threshold = frame > 40 ? frame - 40 : 0;
        for (int p = 1; p <= 15; ++p) {
            Particle& particle = particles[static_cast<std::size_t>(p - 1)];
            // The old place turns black before the particle moves, which leaves a dark trail on
            // the scene. Particles are handled one after another, so this may also blank one drawn
            // earlier in the same frame; the order must be kept.
            at(particle.x, particle.y) = 0;
            // The second draw happens only when the first exceeds 50, so the number of draws
            // varies. Hidden particles go on drawing and moving as well, which keeps the sequence
            // in step.
            if (100 * mirror.random_real() > 50)
                particle.y = testing::nearest(particle.y - mirror.random_real());
            // Drift is subtracted: 1 moves the particle left, -1 moves it right.
            if (100 * mirror.random_real() > 85) particle.x -= particle.drift;
            if (p > threshold) at(particle.x, particle.y) = 7;
        }
        // The digest of the smoke region must be among those recorded, so each frame has to have
        // been on the screen as a whole.
        EXPECT_TRUE(run().observer.smoke_looks.count(testing::smoke_region_digest(at)) == 1)
            << "smoke frame " << frame;
    }
}

TEST_P(Ending, TheSmokeRisesAndLeavesNoPixelBehindOnlyBlackWhereItPassed) {
    const int candle_top = GetParam();
    const testing::EndingObserver& seen = run().observer;
    EXPECT_GE(seen.most_smoke_pixels, 10);
    const PageImage& after = seen.after_smoke;
    ASSERT_FALSE(after.empty());
    int trail = 0;
    for (int y = 0; y < pc::screen_height; ++y)
        for (int x = 0; x < pc::screen_width; ++x) {
            const int a = after.at(x, y);
            ASSERT_NE(a, 7) << x << "," << y;
            const bool flame_box = x >= 146 && x <= 170 && y >= 71 && y <= candle_top + 1;
            const bool caption_area = x >= 219 && x <= 284 && y >= 73 && y <= 111;
            const bool banner_area = x >= 55 && x <= 257 && y >= 167 && y <= 171;
            // The mouth is tested first because its sprite replaces the scene; then the areas that
            // must be black; whatever else differs from the scene can only be trail.
            if (in_sprite(Sprite::mouth_rest, 82, 84, x, y)) {
                ASSERT_EQ(a, testing::sprite_pixel(Sprite::mouth_rest, x - 82, y - 84));
            } else if (flame_box || caption_area || banner_area) {
                ASSERT_EQ(a, 0) << x << "," << y;
            } else if (a != run().scene_before.at(x, y)) {
                ASSERT_EQ(a, 0) << x << "," << y;
                // The furthest a particle can get in 55 frames of one pixel each: columns 147 - 55
                // = 92 to 148 + 55 = 203, and rows up to candle_top - 4 - 55 = candle_top - 59.
                ASSERT_TRUE(x >= 92 && x <= 203 && y >= candle_top - 59 && y <= candle_top + 1)
                    << x << "," << y;
                ++trail;
            }
        }
    // Without this the test would also pass if the smoke had left no mark outside the flame box.
    EXPECT_GT(trail, 0);
    // The row under the caption is not the caption's: the blow-out clears to row 111 only.
    EXPECT_EQ(after.at(250, 112), caption_area_colour);
}

TEST_P(Ending, TheClosingFigureIsPutAndTheStripAboveItCarved) {
    const PageImage& before = run().observer.after_smoke;
    const PageImage& carved = run().observer.carved;
    ASSERT_FALSE(carved.empty());
    for (int y = 0; y < pc::screen_height; ++y)
        for (int x = 0; x < pc::screen_width; ++x) {
            int expected = before.at(x, y);
            if (in_sprite(Sprite::closing_figure, 69, 102, x, y))
                expected = testing::sprite_pixel(Sprite::closing_figure, x - 69, y - 102);
            // The lower edge of the black strip rises in steps towards the right: row 101 up to
            // column 104, 100 up to 107, 99 up to 110 and 98 for the last two. The figure begins
            // at row 102, so the strip ends just above it and does not cut into it.
            const int carve_bottom = x <= 104 ? 101 : x <= 107 ? 100 : x <= 110 ? 99 : 98;
            if (x >= 69 && x <= 112 && y >= 77 && y <= carve_bottom) expected = 0;
            ASSERT_EQ(carved.at(x, y), expected) << x << "," << y;
        }
}

TEST_P(Ending, TheWipeTakes17StepsAndLeavesABorderOf7ColumnsAnd37Rows) {
    const testing::EndingObserver& seen = run().observer;
    // One change of page 2 for each step, and none outside the area being wiped.
    EXPECT_EQ(seen.page_two_changes, 17);
    EXPECT_EQ(seen.page_two_changes_outside_wipe, 0);
    const PageImage& carved = seen.carved;
    const PageImage& after = seen.after_wipe;
    ASSERT_FALSE(after.empty());
    for (int y = 0; y < pc::screen_height; ++y)
        for (int x = 0; x < pc::screen_width; ++x) {
            int expected = carved.at(x, y);
            // Leaves 7 columns at either side, 0 to 6 and 313 to 319, and 37 rows above and below,
            // 0 to 36 and 163 to 199. The caption is applied after this because it stands on the
            // blanked area.
            if (x >= 7 && x <= 312 && y >= 37 && y <= 162) expected = 0;
            if (in_sprite(Sprite::caption, 128, 81, x, y))
                expected = testing::sprite_pixel(Sprite::caption, x - 128, y - 81);
            ASSERT_EQ(after.at(x, y), expected) << x << "," << y;
        }
}

TEST_P(Ending, TheRoomLightStaysDarkUntilTheTitleCard) {
    EXPECT_FALSE(run().observer.room_light_lit_before_title_card);
}

// The title card as it must look: film strip, caption, four centred lines.
TEST_P(Ending, TheTitleCardShowsTheFilmStripTheCaptionAndTheFourLines) {
    const PageImage& card = run().observer.title_card;
    ASSERT_FALSE(card.empty());
    // Indexed by y first, unlike the canvas of the smoke test.
    std::vector<std::vector<int>> expected(200, std::vector<int>(320, 0));
    // The strip is ten columns wide, in 7 with marks in 8 at columns 1 to 8. Counting from (y + 1)
    // % 10, rows 0 to 4 are marked, 5 to 8 are not, and 9 to 14 are marked again, since remainder
    // 0 also passes.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x <= 9; ++x)
            expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                x >= 1 && x <= 8 && (y + 1) % 10 <= 5 ? 8 : 7;
    for (int dy = 0; dy < testing::sprite_height(Sprite::caption); ++dy)
        for (int dx = 0; dx < testing::sprite_width(Sprite::caption); ++dx)
            expected[static_cast<std::size_t>(81 + dy)][static_cast<std::size_t>(132 + dx)] =
                testing::sprite_pixel(Sprite::caption, dx, dy);
    struct Line {
        int row, column, colour;
        std::string text;
    };
    // Rows and columns count from 1. Leading spaces belong to the centred length and push the
    // visible word right: the second line starts at column 18, but its first letter stands in
    // column 20.
    const Line lines[] = {{5, 10, 12, "   VELVETREEL SERIES"},
                          {9, 18, 15, "  THE"},
                          {17, 16, 15, "   VIDEO"},
                          {21, 4, 10, "(C) 2026 VELVETREEL CONTRIBUTORS"}};
    for (const Line& line : lines)
        for (std::size_t i = 0; i < line.text.size(); ++i) {
            const pc::Glyph& g = pc::glyph(static_cast<std::uint8_t>(line.text[i]));
            // Cells are 8 pixels square: row 9, column 18 starts at x 136, y 64. Unlit dots are
            // expected to be 0, so a space is a black cell.
            const int x0 = 8 * (line.column - 1 + static_cast<int>(i)), y0 = 8 * (line.row - 1);
            for (int gy = 0; gy < 8; ++gy)
                for (int gx = 0; gx < 8; ++gx)
                    expected[static_cast<std::size_t>(y0 + gy)][static_cast<std::size_t>(x0 + gx)] =
                        (g[static_cast<std::size_t>(gy)] >> (7 - gx)) & 1 ? line.colour : 0;
        }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(card.at(x, y),
                      expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
                << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(CandleTops, Ending, ::testing::Values(74, 78));

TEST(ClosingTitles, CentredColumnRoundsHalvesToEven) {
    struct Case {
        int length, column;
    };
    // The cases agree with 20 - length / 2: length 5 gives 17.5 and so 18, while length 3 gives
    // 18.5 and also 18. Length 40 gives 0, which is no valid cursor column.
    for (const Case c : {Case{5, 18}, Case{17, 12}, Case{20, 10}, Case{38, 1}, Case{8, 16},
                         Case{36, 2}, Case{0, 20}, Case{1, 20}, Case{3, 18}, Case{40, 0}})
        EXPECT_EQ(centred_column(c.length), c.column) << c.length;
}

TEST(ClosingTitles, PrintCentredStartsAtTheCentredColumnOfTheCurrentRow) {
    testing::Show show;
    show.program.screen.move_text_cursor(12, 1);
    print_centred(show.program, "  THE");
    EXPECT_EQ(show.program.screen.cursor_row(), 12);
    // The five characters, spaces included, start at column 18 and leave the cursor at 23 on the
    // same row, so printing does not end the line.
    EXPECT_EQ(show.program.screen.cursor_column(), 18 + 5);
}

}  // namespace
}  // namespace velvetreel::ending
