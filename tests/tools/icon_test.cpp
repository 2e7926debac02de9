// The icons: drawings enlarged by whole pixels, the committed drawings, and the tool's command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "icon.hpp"
#include "output_files.hpp"
#include "picture_format.hpp"

namespace velvetreel::picture {
namespace {

namespace fs = std::filesystem;

// 2 x 2: red, green / blue, transparent.
Icon four_pixels() {
    // The pixels all differ, so an enlargement that swapped x and y would show: green and blue
    // would change places.
    return Icon{2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0}};
}

// Four bytes a pixel, row by row: in a 2 x 2 icon, (1, 1) starts at (1 * 2 + 1) * 4 = 12.
// Coordinates are not checked.
std::array<std::uint8_t, 4> pixel(const Icon& icon, int x, int y) {
    const auto at = (static_cast<std::size_t>(y) * icon.size + x) * 4;
    return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}

TEST(Icon, EachPixelBecomesAWholeBlock) {
    const Icon source = four_pixels();
    // The factor is 6 / 2 = 3, so columns 0-2 must repeat source column 0 and columns 3-5 source
    // column 1. Any blending at the block edges would fail the comparison.
    const Icon large = enlarge_icon(source, 6);
    ASSERT_EQ(large.size, 6);
    ASSERT_EQ(large.rgba.size(), 6u * 6u * 4u);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixel(large, x, y), pixel(source, x / 3, y / 3)) << x << "," << y;
    EXPECT_EQ(enlarge_icon(source, 2).rgba, source.rgba) << "its own size is a copy";
}

TEST(Icon, OnlyWholeMultiplesOfTheDrawing) {
    // 1, 3 and 5 are not multiples of 2. 0 and -2 do divide evenly, so they need a check of their
    // own, and the remaining size lies above the limit.
    for (const int size : {0, 1, 3, 5, largest_icon + 2, -2})
        EXPECT_THROW(enlarge_icon(four_pixels(), size), PictureError) << size;
}

TEST(Icon, ThePngReadsBackToTheSamePixels) {
    // The source has a fully transparent pixel, so the round trip covers alpha as well as colour.
    const Icon large = enlarge_icon(four_pixels(), 8);
    const auto png = encode_icon(large);
    const Icon back = decode_icon(png, "round trip");
    EXPECT_EQ(back.size, 8);
    EXPECT_EQ(back.rgba, large.rgba);
}

TEST(Icon, ADrawingThatIsNoIconIsRefusedByName) {
    const std::vector<std::uint8_t> not_png = {'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_THROW(decode_icon(not_png, "x.png"), PictureError);
    // A wide picture: the scene itself is not an icon.
    const fs::path dir =
        fs::temp_directory_path() / ("velvetreel-icon-" + std::to_string(getpid()));
    fs::create_directories(dir);
    write_whole_file(dir / "scene.png", encode_png(Picture{}));
    // Caught by hand because the message matters too: it must begin its complaint with the name
    // given to decode_icon. Returning normally has to be reported explicitly, or the test would
    // pass.
    try {
        decode_icon(read_file_bytes(dir / "scene.png"), "scene.png");
        ADD_FAILURE() << "a 320 x 200 picture was taken as an icon";
    } catch (const PictureError& error) {
        EXPECT_NE(std::string(error.what()).find("scene.png: an icon must be square"),
                  std::string::npos)
            << error.what();
    }
    fs::remove_all(dir);
}

// The drawings the installed icons are made from: square, of the size in their names, with
// see-through corners and an opaque middle.
TEST(Icon, TheCommittedDrawings) {
    for (const int size : {16, 32, 48, 64}) {
        const fs::path file = fs::path(VELVETREEL_SOURCE_DIR) / "packaging" / "icons" /
                              ("candle-" + std::to_string(size) + ".png");
        const Icon icon = decode_icon(read_file_bytes(file), file.string());
        EXPECT_EQ(icon.size, size) << file;
        // Index 3 is alpha, where 0 is fully transparent and 255 opaque. For size 16 the middle
        // pixel is (8, 8).
        EXPECT_EQ(pixel(icon, 0, 0)[3], 0) << file << ": the corner shows the desktop";
        EXPECT_EQ(pixel(icon, size / 2, size / 2)[3], 255) << file;
    }
}

TEST(Icon, TheToolMakesAnIconOfTheAskedSize) {
    const fs::path dir =
        fs::temp_directory_path() / ("velvetreel-icon-tool-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The command goes through a shell, so the paths are put in single quotes to survive spaces.
    const std::string tool = std::string("'") + VELVETREEL_PICTURE_TOOL + "'";
    const std::string source =
        (fs::path(VELVETREEL_SOURCE_DIR) / "packaging" / "icons" / "candle-64.png").string();
    // An assertion that stops the test, since the checks below need the file this command writes.
    ASSERT_EQ(
        std::system(
            (tool + " icon '" + source + "' 256 '" + (dir / "256.png").string() + "'").c_str()),
        0);
    const Icon made = decode_icon(read_file_bytes(dir / "256.png"), "256.png");
    EXPECT_EQ(made.size, 256);
    const Icon drawn = decode_icon(read_file_bytes(source), source);
    // Compares decoded pixels with the library's own enlargement, here by 256 / 64 = 4, so the PNG
    // encoding itself doesn't matter.
    EXPECT_EQ(made.rgba, enlarge_icon(drawn, 256).rgba);
    // A number that is no multiple of 64, a word that is no number, and zero. Any nonzero status
    // passes, even from a tool that can't start; the successful run above rules that out.
    for (const std::string size : {"100", "abc", "0"})
        EXPECT_NE(std::system((tool + " icon '" + source + "' " + size + " '" +
                               (dir / "bad.png").string() + "' 2>/dev/null")
                                  .c_str()),
                  0)
            << size;
    // All three refusals name this same output, so its absence shows that none of them left a file
    // behind.
    EXPECT_FALSE(fs::exists(dir / "bad.png"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velvetreel::picture
