// The docs' advice on painting a scene, followed with a real paint program: ImageMagick's
// convert, which sorts the palette and drops the colours no pixel uses on any edit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_format.hpp"
#include "scene_sheet.hpp"
#include "support/picture_files.hpp"
#include "tool_fixture.hpp"

namespace velvetreel::picture {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;
using testing::ToolRun;

const fs::path committed_scene = fs::path(VELVETREEL_DATA_DIR) / "scene.png";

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

// Step 1 of "Making your own scene": paint over the template, in the sixteen colours.
TEST_F(PaintProgramTest, APictureOnTheTemplateIsPaintedInColoursNotIndices) {
    const fs::path blank = scratch / "template.png";
    ASSERT_EQ(run_tool({"template", blank.string()}, scratch).status, 0);
    const fs::path painted = scratch / "my-scene.png";
    convert({blank.string(), "-fill", "#55FFFF", "-draw", "rectangle 10,60 40,90", "-fill",
             "#AA5500", "-draw", "rectangle 0,140 319,150", painted.string()});
    ASSERT_FALSE(palette_in_standard_order(painted));
    Picture expected = blank_template();
    for (int y = 60; y <= 90; ++y)
        for (int x = 10; x <= 40; ++x)
            expected.at(x, y) = 11;
    for (int y = 140; y <= 150; ++y)
        for (int x = 0; x < width; ++x)
            expected.at(x, y) = 6;
    EXPECT_EQ(through_the_tool(painted, true), expected);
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
