// Shots as PNG files, and a whole headless run recorded as a GIF, checked against the shots.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <regex>

#include "host/capture/recorder.hpp"
#include "support/headless_run.hpp"
#include "support/picture_files.hpp"

namespace velvetreel::testing {
namespace {

// Runs the program headless with scripted keys, then reads its picture files back and checks them
// against each other. A text shot taken at the same moment is the reference for a PNG, and shots
// of either kind are the reference for the frames of a GIF. The two expected_frame overloads
// enlarge a shot to the GIF's size and turn it into colour numbers, so frames compare as plain
// vectors. Each test works in its own fresh directory and checks the exit status before it opens
// any file.
TEST(PngShots, TheGraphicsScreenIsAPaletteImageOfItsAttributes) {
    const auto dir = fresh_directory("png-graphics");
    // Both shots name frame 9, so they show the same screen, and the file extension selects the
    // format.
    const auto result = run_headless(with_project_data(
        {"--keys", "wait:Enter", "--max-frames", "9", "--shot", "9=" + (dir / "s.png").string(),
         "--shot", "9=" + (dir / "s.txt").string()}));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto png = read_png(dir / "s.png");
    const auto txt = read_text_shot(dir / "s.txt");
    ASSERT_TRUE(txt.graphics);
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
    EXPECT_TRUE(png.palette_image);
    EXPECT_EQ(png.bit_depth, 8);
    ASSERT_TRUE(png.pixels_per_unit.has_value());
    // More pixels per unit across than down means narrow pixels: 200 rows at 6/5 are as tall as
    // 240 square ones, which gives 320 by 240, or 4:3.
    EXPECT_EQ(*png.pixels_per_unit, (std::array<std::uint32_t, 2>{6, 5}))
        << "pixels 1.2 times as tall as wide";
    ASSERT_EQ(png.palette.size(), 16u);
    // The pixels hold attributes, so the palette must carry the colour each attribute was set to
    // at that moment, not the standard order.
    for (std::size_t a = 0; a < 16; ++a)
        EXPECT_EQ(png.palette[a], pc::standard_colours[static_cast<std::size_t>(txt.colours[a])])
            << "attribute " << a;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(png.at(x, y), txt.attribute(x, y)) << x << "," << y;
}

TEST(PngShots, TheTextScreenIsItsPictureWithRowsDoubled) {
    const auto dir = fresh_directory("png-text");
    // No picture data is needed: on an EGA with 64 KB the second waiting screen is still a text
    // screen, and wait2 takes the shots there.
    const auto result = run_headless({"--adapter", "ega", "--video-memory", "64", "--keys",
                                      "wait:Enter", "--shot", "wait2=" + (dir / "e.png").string(),
                                      "--shot", "wait2=" + (dir / "e.txt").string()});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto png = read_png(dir / "e.png");
    const auto txt = read_text_shot(dir / "e.txt");
    ASSERT_FALSE(txt.graphics);
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 400);
    ASSERT_TRUE(png.pixels_per_unit.has_value());
    EXPECT_EQ(*png.pixels_per_unit, (std::array<std::uint32_t, 2>{6, 5}));
    ASSERT_EQ(png.palette.size(), 16u);
    EXPECT_EQ(png.palette[15], pc::standard_colours[15]);
    // Each text row is 16 picture rows; a cell is lit exactly where a character is printed.
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            // Cells are 8 by 16 pixels and counted from 1: row 2, column 3 covers y 16 to 31 and x
            // 16 to 23.
            bool lit = false;
            for (int y = (row - 1) * 16; y < row * 16; ++y)
                for (int x = (column - 1) * 8; x < column * 8; ++x)
                    lit = lit || png.at(x, y) != 0;
            const bool printed = txt.character(row, column) != ' ';
            if (row == 18 && column == 41) continue;  // the shown cursor lights a blank cell
            ASSERT_EQ(lit, printed) << "row " << row << " column " << column;
        }
    // Rows are compared in pairs, 0 with 1 up to 398 with 399.
    for (int y = 0; y < 400; y += 2)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(png.at(x, y), png.at(x, y + 1));
}

// Five times 320 and six times 200, so the 6:5 pixel shape becomes whole square pixels.
constexpr int gif_width = 1600;
constexpr int gif_height = 1200;

// The colour numbers a GIF frame should show for a .txt shot of the graphics screen: each
// pixel 5 wide and 6 tall.
std::vector<std::uint8_t> expected_frame(const TextShot& shot) {
    // Takes colours, not attributes: all frames share one global palette in the standard order,
    // whatever the palette was set to at the time.
    std::vector<std::uint8_t> frame(std::size_t{gif_width} * gif_height);
    for (int y = 0; y < gif_height; ++y)
        for (int x = 0; x < gif_width; ++x)
            frame[static_cast<std::size_t>(y * gif_width + x)] =
                static_cast<std::uint8_t>(shot.colour(x / 5, y / 6));
    return frame;
}

// The colour numbers a GIF frame should show for a PNG shot (text pictures are 640 x 400).
std::vector<std::uint8_t> expected_frame(const PngPicture& shot) {
    std::vector<std::uint8_t> frame(std::size_t{gif_width} * gif_height);
    for (int y = 0; y < gif_height; ++y)
        for (int x = 0; x < gif_width; ++x) {
            // A text picture is enlarged 2.5 times across and 3 times down, so the source pixel is
            // found by proportion. Across, x 0 to 2 give source column 0, and x 3 and 4 give
            // column 1.
            const auto& rgb =
                shot.palette[shot.at(x * shot.width / gif_width, y * shot.height / gif_height)];
            // Turns the RGB value back into its number in the standard table. A colour that is not
            // there gives the table's size, which is no valid number.
            const auto found =
                std::find(pc::standard_colours.begin(), pc::standard_colours.end(), rgb);
            frame[static_cast<std::size_t>(y * gif_width + x)] =
                static_cast<std::uint8_t>(found - pc::standard_colours.begin());
        }
    return frame;
}

TEST(GifRecording, AWholeRunWithItsDelaysAndItsLastScreen) {
    const auto dir = fresh_directory("gif-run");
    const auto gif_file = dir / "run.gif";
    // Enter starts the show, X is typed at frame 20 and F1 ends the run at frame 40. The final
    // shot keeps the last graphics screen, the exit shot the text screen after it.
    const auto result = run_headless(
        with_project_data({"--keys", "wait:Enter 20:X 40:F1", "--record", gif_file.string(),
                           "--shot", "final=" + (dir / "final.txt").string(), "--shot",
                           "exit=" + (dir / "exit.png").string()}));
    ASSERT_EQ(result.exit_status, 0) << result.err;

    std::smatch summary;
    ASSERT_TRUE(std::regex_search(result.out, summary,
                                  std::regex(R"(: (\d+) frames, (\d+)\.(\d\d) seconds)")))
        << result.out;
    const auto gif = read_gif(gif_file);
    EXPECT_EQ(gif.width, gif_width);
    EXPECT_EQ(gif.height, gif_height);
    ASSERT_EQ(gif.frames.size(), std::stoul(summary[1].str()));
    ASSERT_GE(gif.frames.size(), 3u);
    // GIF delays count hundredths of a second, so 2 means at most 50 frames a second.
    for (const int delay : gif.delays)
        EXPECT_GE(delay, 2);
    const int total = std::accumulate(gif.delays.begin(), gif.delays.end(), 0);
    // The printed time has to match exactly: 12.34 seconds would need delays adding up to 12 * 100
    // + 34 = 1234.
    EXPECT_EQ(total, std::stoi(summary[2].str()) * 100 + std::stoi(summary[3].str()));
    ASSERT_EQ(gif.global_palette.size(), 16u);
    for (std::size_t c = 0; c < 16; ++c)
        EXPECT_EQ(gif.global_palette[c], pc::standard_colours[c]);

    // The last frame is the screen the program leaves.
    EXPECT_EQ(gif.frames.back(), expected_frame(read_png(dir / "exit.png")));
    // The frame before it is the last graphics screen.
    const auto final_shot = read_text_shot(dir / "final.txt");
    // The check for at least three frames above keeps this index in range.
    EXPECT_EQ(gif.frames[gif.frames.size() - 2], expected_frame(final_shot));
    // Consecutive frames differ: unchanged screens were merged.
    for (std::size_t i = 1; i < gif.frames.size(); ++i)
        EXPECT_NE(gif.frames[i], gif.frames[i - 1]) << "frame " << i;
}

TEST(GifRecording, BeginsWithTheFirstScreenAndHoldsEveryWaitingScreenInOrder) {
    const auto dir = fresh_directory("gif-waits");
    const auto result = run_headless(
        {"--adapter", "cga", "--keys", "wait:Enter", "--record", (dir / "r.gif").string(), "--shot",
         "wait1=" + (dir / "notice.png").string(), "--shot",
         "wait2=" + (dir / "error.png").string(), "--shot", "exit=" + (dir / "exit.png").string()});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto gif = read_gif(dir / "r.gif");
    // Blank start, notice, display error and exit screen are the least there can be.
    ASSERT_GE(gif.frames.size(), 4u);
    EXPECT_EQ(gif.frames.front(), std::vector<std::uint8_t>(std::size_t{gif_width} * gif_height, 0))
        << "the run starts on a blank text screen";
    const auto notice = expected_frame(read_png(dir / "notice.png"));
    const auto error = expected_frame(read_png(dir / "error.png"));
    const auto at_notice = std::find(gif.frames.begin(), gif.frames.end(), notice);
    ASSERT_NE(at_notice, gif.frames.end()) << "the notice as it waits is a frame";
    // Searching on from the notice, not from the beginning, is what checks the order.
    EXPECT_NE(std::find(at_notice, gif.frames.end(), error), gif.frames.end())
        << "and the display-error screen after it";
    EXPECT_EQ(gif.frames.back(), expected_frame(read_png(dir / "exit.png")));
}

}  // namespace
}  // namespace velvetreel::testing
