// The docs' advice on painting a scene, followed with a real paint program: ImageMagick's
// convert, which sorts the palette and drops the colours no pixel uses on any edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "display/scene_layout.hpp"
#include "picture_format.hpp"
#include "support/headless_run.hpp"
#include "support/picture_files.hpp"
#include "tool_fixture.hpp"

namespace velvetreel::picture {
namespace {

namespace fs = std::filesystem;
using testing::committed_scene;
using testing::run_tool;
using testing::ToolRun;

struct PaintProgramTest : testing::ScratchTest {
    void SetUp() override {
        testing::ScratchTest::SetUp();
        if (std::string(VELVETREEL_IMAGEMAGICK).empty())
            GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/install-deps test)";
    }
    // convert IN [edits...] OUT.
    void convert(const std::vector<std::string>& arguments) {
        const ToolRun run = testing::run_program(VELVETREEL_IMAGEMAGICK, arguments, scratch);
        ASSERT_EQ(run.status, 0) << run.error_output;
    }
    bool palette_in_standard_order(const fs::path& png) {
        const auto picture = testing::read_png(png);
        return std::equal(
            picture.palette.begin(), picture.palette.end(), pc::standard_colours.begin(),
            pc::standard_colours.begin() +
                static_cast<std::ptrdiff_t>(std::min<std::size_t>(picture.palette.size(), 16)));
    }
    Picture through_the_tool(const fs::path& png, bool keep_going = false) {
        std::vector<std::string> arguments = {"to-planes", png.string(),
                                              (scratch / "planes").string()};
        if (keep_going) arguments.push_back("--keep-going");
        const ToolRun there = run_tool(arguments, scratch);
        EXPECT_EQ(there.status, 0) << there.error_output;
        const ToolRun back = run_tool(
            {"to-png", (scratch / "planes").string(), (scratch / "back.png").string()}, scratch);
        EXPECT_EQ(back.status, 0) << back.error_output;
        return read_png(scratch / "back.png");
    }
};

TEST_F(PaintProgramTest, AnEditedSceneIsTheSceneWithTheEditWhateverOrderThePaletteTakes) {
    const fs::path edited = scratch / "edited.png";
    // A yellow dot in the corner of the floor, in the colour of attribute 14.
    convert(
        {committed_scene.string(), "-fill", "#FFFF55", "-draw", "point 0,199", edited.string()});
    ASSERT_FALSE(palette_in_standard_order(edited)) << "convert kept the palette's order";
    Picture expected = read_png(committed_scene);
    expected.at(0, 199) = 14;
    EXPECT_EQ(through_the_tool(edited), expected);
}

// "Making your own scene", step by step: the template, painted over in a paint program that
// sorts the palette, converted, and shown by the program.
TEST_F(PaintProgramTest, TheStepsOfMakingYourOwnSceneGiveTheSceneThePainterPainted) {
    const fs::path blank = scratch / "my-template.png";
    ASSERT_EQ(run_tool({"template", blank.string()}, scratch).status, 0);
    const fs::path painted = scratch / "my-scene.png";
    // Night over the whole template, a light cyan moon, a brown floor and a red rug, with
    // shapes drawn without smoothing, as the docs ask: smoothed edges are colours of no
    // attribute.
    convert({blank.string(), "+antialias", "-fill", "#000000", "-draw", "rectangle 0,0 319,199",
             "-fill", "#55FFFF", "-draw", "circle 40,70 40,60", "-fill", "#AA5500", "-draw",
             "rectangle 0,140 319,160", "-fill", "#AA0000", "-draw", "rectangle 60,145 200,155",
             painted.string()});
    ASSERT_FALSE(palette_in_standard_order(painted)) << "convert kept the palette's order";
    const fs::path directory = scratch / "my-scene";
    const ToolRun run =
        run_tool({"to-planes", painted.string(), directory.string() + "/"}, scratch);
    ASSERT_EQ(run.status, 0) << run.error_output;

    const fs::path shot = scratch / "first.txt";
    const auto shown = testing::run_headless({"--data", directory.string(), "--keys", "wait:Space",
                                              "--max-frames", "1", "--shot", "1=" + shot.string()});
    ASSERT_EQ(shown.exit_status, 0) << shown.err;
    const auto screen = testing::read_text_shot(shot);
    // What was painted, as the paint program itself reads it: three bytes a pixel.
    convert({painted.string(), "rgb:" + (scratch / "painted.rgb").string()});
    const auto rgb = testing::bytes_of(scratch / "painted.rgb");
    ASSERT_EQ(rgb.size(), std::size_t{3} * width * height);
    std::map<int, int> seen;  // attribute -> pixels showing it, outside the flame box
    const auto flame = display::flame_box(display::last_candle_top);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (flame.contains(x, y)) continue;  // the show draws its flame there
            const std::size_t at = 3 * static_cast<std::size_t>(y * width + x);
            const pc::Rgb colour{rgb[at], rgb[at + 1], rgb[at + 2]};
            const int attribute = static_cast<int>(
                std::find(pc::standard_colours.begin(), pc::standard_colours.end(), colour) -
                pc::standard_colours.begin());
            ASSERT_EQ(screen.attribute(x, y), attribute) << x << ", " << y;
            ++seen[attribute];
        }
    EXPECT_EQ(seen.size(), 4u) << "black, light cyan, brown and red";
    EXPECT_GT(seen[11], 200);
}

TEST_F(PaintProgramTest, AColourOutsideTheSixteenIsNamedAtItsFirstPixel) {
    const fs::path edited = scratch / "edited.png";
    convert({committed_scene.string(), "-fill", "#123456", "-draw", "point 30,20", "-draw",
             "point 5,150", edited.string()});
    const ToolRun run =
        run_tool({"to-planes", edited.string(), (scratch / "planes").string()}, scratch);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error_output, "velvetreel-picture: " + edited.string() +
                                    ": pixel (30, 20) is #123456, which is none of the 16 "
                                    "standard colours\n");
    EXPECT_FALSE(fs::exists(scratch / "planes"));
}

}  // namespace
}  // namespace velvetreel::picture
