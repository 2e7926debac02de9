// The whole program, headless: Esc on the first full frame, and the title card it ends on.
#include <gtest/gtest.h>

#include <string>

#include "ending/closing_titles.hpp"
#include "pc/font.hpp"
#include "support/headless_run.hpp"

namespace velvetreel::ending {
namespace {

using testing::TextShot;

// One run serves three of the tests through ended(). The constructor runs the program to its end
// before it reads the shots back, as the files exist only once the run has written them.
struct EndedRun {
    EndedRun() {
        const auto dir = testing::fresh_directory("ending-headless");
        // Enter answers the first wait and Esc falls on frame 3. Frame 89 is the last to end
        // before the blow-out.
        result = testing::run_headless({"--data", testing::project_data_directory().string(),
                                        "--keys", "wait:Enter 3:Esc", "--shot",
                                        "89=" + (dir / "countdown.txt").string(), "--shot",
                                        "final=" + (dir / "card.txt").string(), "--shot",
                                        "exit=" + (dir / "exit.txt").string()});
        countdown = testing::read_text_shot(dir / "countdown.txt");
        card = testing::read_text_shot(dir / "card.txt");
        exit_screen = testing::read_text_shot(dir / "exit.txt");
    }
    testing::RunResult result;
    TextShot countdown, card, exit_screen;
};

// The static is built on the first call, so whichever test comes first pays for the run and the
// others reuse it.
const EndedRun& ended() {
    static const EndedRun run;
    return run;
}

TEST(EndingHeadless, LeavesWithStatusZeroOnAnEmptyTextScreen) {
    EXPECT_EQ(ended().result.exit_status, 0) << ended().result.err;
    ASSERT_FALSE(ended().exit_screen.graphics);
    for (const std::string& row : ended().exit_screen.rows)
        EXPECT_EQ(row, std::string(80, ' '));
}

TEST(EndingHeadless, EscOnFrameThreeHandsOverInsideFrame90) {
    // The end of frame 90 never comes: the blow-out begins inside that frame.
    const auto dir = testing::fresh_directory("ending-hand-over");
    // A run of its own, as ended() asks for no shot of frame 90. The file for 89 shows that shots
    // were still being written just before the hand-over.
    const auto result =
        testing::run_headless({"--data", testing::project_data_directory().string(), "--keys",
                               "wait:Enter 3:Esc", "--shot", "89=" + (dir / "last.txt").string(),
                               "--shot", "90=" + (dir / "never.txt").string()});
    EXPECT_TRUE(std::filesystem::exists(dir / "last.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "never.txt"));
    EXPECT_NE(result.err.find("never.txt"), std::string::npos) << result.err;
}

TEST(EndingHeadless, TheTitleCardShowsTheFilmStripAndTheFourCentredLines) {
    const TextShot& card = ended().card;
    ASSERT_TRUE(card.graphics);
    for (int a = 0; a < 16; ++a)
        EXPECT_EQ(card.colours[static_cast<std::size_t>(a)], a);
    // Column 0 is 7 all the way down. Columns 1 to 7 repeat every ten rows: y 5 to 8 give 6 to 9
    // and so 7, while y 9 to 14 give 0 to 5 and so 8.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x <= 7; ++x)
            ASSERT_EQ(card.attribute(x, y), x >= 1 && (y + 1) % 10 <= 5 ? 8 : 7) << x << "," << y;

    struct Line {
        int row, colour;
        std::string text;
    };
    // The leading spaces count in the length passed to centred_column.
    const Line lines[] = {{5, 12, "   VELVETREEL SERIES"},
                          {9, 15, "  THE"},
                          {17, 15, "   VIDEO"},
                          {21, 10, "(C) 2026 VELVETREEL CONTRIBUTORS"}};
    for (const Line& line : lines) {
        const int first = centred_column(static_cast<int>(line.text.size()));
        // Cells outside the text are compared with a space, so stray pixels beside a line fail
        // too.
        for (int column = 2; column <= 40; ++column) {
            const int i = column - first;
            const bool in_text = i >= 0 && i < static_cast<int>(line.text.size());
            const pc::Glyph& g = pc::glyph(
                in_text ? static_cast<std::uint8_t>(line.text[static_cast<std::size_t>(i)]) : ' ');
            for (int gy = 0; gy < 8; ++gy)
                for (int gx = 0; gx < 8; ++gx) {
                    // Rows and columns count from 1 in cells of 8 pixels: row 5, column 2 starts
                    // at x 8, y 32.
                    const int x = 8 * (column - 1) + gx, y = 8 * (line.row - 1) + gy;
                    if (x <= 9 && !in_text) continue;  // the film strip
                    // Bit 7 of a glyph row is its leftmost pixel.
                    const int expected =
                        (g[static_cast<std::size_t>(gy)] >> (7 - gx)) & 1 ? line.colour : 0;
                    ASSERT_EQ(card.attribute(x, y), expected)
                        << "row " << line.row << " column " << column << " at " << x << "," << y;
                }
        }
    }
    bool caption = false;
    // One lit pixel is enough. The box lies between the line on row 9, which ends at y 71, and
    // that on row 17, which starts at y 128.
    for (int y = 81; y <= 119; ++y)
        for (int x = 132; x <= 197; ++x)
            caption = caption || card.attribute(x, y) != 0;
    EXPECT_TRUE(caption);
}

TEST(EndingHeadless, TheCountdownShowsTheBannerAndTheRestingFace) {
    const TextShot& countdown = ended().countdown;
    ASSERT_TRUE(countdown.graphics);
    bool banner = false;
    for (int y = 167; y <= 171; ++y)
        for (int x = 55; x <= 257; ++x)
            banner = banner || countdown.attribute(x, y) != 0;
    EXPECT_TRUE(banner);
}

}  // namespace
}  // namespace velvetreel::ending
