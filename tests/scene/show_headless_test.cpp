// The whole program, headless: the caption's timeline from the first X.
#include <gtest/gtest.h>

#include <string>

#include "support/headless_run.hpp"

namespace velvetreel::scene {
namespace {

int lit_pixels(const testing::TextShot& shot, int x1, int y1, int x2, int y2) {
    int lit = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            lit += shot.attribute(x, y) != 0;
    return lit;
}

TEST(ShowHeadless, TheFirstXShowsTheCaptionOnIts150thFrameAndErasesItOnThe299th) {
    const auto dir = testing::fresh_directory("show-caption");
    std::vector<std::string> args = {"--data",       testing::project_data_directory().string(),
                                     "--keys",       "wait:Enter 6:X",  // applied on frame 6
                                     "--max-frames", "304"};
    for (int frame : {154, 155, 303, 304}) {
        args.push_back("--shot");
        args.push_back(std::to_string(frame) + "=" +
                       (dir / (std::to_string(frame) + ".txt")).string());
    }
    const auto result = testing::run_headless(args);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto before = testing::read_text_shot(dir / "154.txt");
    const auto shown = testing::read_text_shot(dir / "155.txt");
    const auto last = testing::read_text_shot(dir / "303.txt");
    const auto erased = testing::read_text_shot(dir / "304.txt");
    // A twinkle's arm may reach a few pixels into the empty area; the caption fills it.
    EXPECT_LT(lit_pixels(before, 219, 73, 284, 111), 10);
    EXPECT_GT(lit_pixels(shown, 219, 73, 284, 111), 200);
    EXPECT_GT(lit_pixels(last, 219, 73, 284, 111), 200);
    EXPECT_EQ(lit_pixels(erased, 219, 73, 284, 112), 0);
}

}  // namespace
}  // namespace velvetreel::scene
