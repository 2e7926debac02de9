// velvetreel-picture run as a program: conversions both ways, the committed files, bad inputs.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "picture_format.hpp"

namespace velvetreel::picture {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string error_output;
};

// Runs the tool with `arguments`, its standard error captured.
ToolRun run_tool(const std::vector<std::string>& arguments, const fs::path& scratch) {
    const fs::path errors = scratch / "stderr.txt";
    std::string command = std::string("'") + VELVETREEL_PICTURE_TOOL + "'";
    for (const auto& a : arguments)
        command += " '" + a + "'";
    command += " 2>'" + errors.string() + "'";
    const int raw = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(errors);
    run.error_output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A true-colour PNG, which the tool must refuse.
void write_rgb_png(const fs::path& path, int w, int h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 3), 40);
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
}

struct PictureToolTest : ::testing::Test {
    fs::path scratch;
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = fs::temp_directory_path() /
                  ("velvetreel-tool-" + std::to_string(::getpid()) + "-" + test->name());
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override { fs::remove_all(scratch); }
};

TEST_F(PictureToolTest, TheCommittedPlaneFilesAreWhatTheConverterMakesOfTheCommittedPicture) {
    const fs::path data = VELVETREEL_DATA_DIR;
    const ToolRun run =
        run_tool({"to-planes", (data / "scene.png").string(), scratch.string()}, scratch);
    ASSERT_EQ(run.status, 0) << run.error_output;
    for (const char* name : plane_file_names) {
        SCOPED_TRACE(name);
        const auto made = read_file_bytes(scratch / name);
        EXPECT_EQ(made.size(), 8007u);
        EXPECT_EQ(made, read_file_bytes(data / name)) << "run velvetreel-picture to-planes again";
    }
}

TEST_F(PictureToolTest, PictureToPlanesAndBackGivesThePictureAgain) {
    Picture picture;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at(x, y) = static_cast<std::uint8_t>((x * 7 + y * 3 + x * y) % 16);
    write_png(scratch / "in.png", picture);
    ASSERT_EQ(
        run_tool({"to-planes", (scratch / "in.png").string(), scratch.string()}, scratch).status,
        0);
    const ToolRun back =
        run_tool({"to-png", scratch.string(), (scratch / "out.png").string()}, scratch);
    ASSERT_EQ(back.status, 0) << back.error_output;
    EXPECT_EQ(read_png(scratch / "out.png"), picture);
}

TEST_F(PictureToolTest, EveryOtherCommandWritesItsFiles) {
    const fs::path scene = fs::path(VELVETREEL_DATA_DIR) / "scene.png";
    ASSERT_EQ(run_tool({"previews", scene.string(), scratch.string()}, scratch).status, 0);
    for (const char* name : {"scene-default.png", "scene-flicker-a.png", "scene-flicker-b.png",
                             "scene-dark-room.png", "caption-on-black.png"})
        EXPECT_TRUE(fs::is_regular_file(scratch / name)) << name;
    ASSERT_EQ(run_tool({"sheet", scene.string(), (scratch / "sheet.png").string()}, scratch).status,
              0);
    EXPECT_TRUE(fs::is_regular_file(scratch / "sheet.png"));
    ASSERT_EQ(run_tool({"template", (scratch / "template.png").string()}, scratch).status, 0);
    EXPECT_NO_THROW(read_png(scratch / "template.png")) << "the template must convert as it is";
    // A new scene's directory need not exist yet.
    ASSERT_EQ(run_tool({"to-planes", (scratch / "template.png").string(),
                        (scratch / "my-scene").string()},
                       scratch)
                  .status,
              0);
    EXPECT_TRUE(fs::is_regular_file(scratch / "my-scene" / "TAMVOREL.INT"));
}

TEST_F(PictureToolTest, BadPicturesGiveOneLineNamingTheFileAndStatusOne) {
    const auto scene = read_file_bytes(fs::path(VELVETREEL_DATA_DIR) / "scene.png");
    write_bytes(scratch / "text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '\n'});
    write_bytes(scratch / "cut.png", {scene.begin(), scene.begin() + 200});
    write_rgb_png(scratch / "rgb.png", width, height);
    std::vector<std::uint8_t> small(100 * 50, 3);
    write_indexed_png(scratch / "small.png", 100, 50, small, pc::standard_colours);
    std::vector<pc::Rgb> many(32, pc::Rgb{9, 9, 9});
    std::vector<std::uint8_t> wide(width * height, 2);
    wide[static_cast<std::size_t>(10 * width + 20)] = 20;
    write_indexed_png(scratch / "many.png", width, height, wide, many);
    // Sparse: a huge file that costs no disk.
    std::ofstream(scratch / "huge.png").put('x');
    fs::resize_file(scratch / "huge.png", std::uintmax_t{1} << 32);
    struct Case {
        const char* file;
        const char* says;
    };
    const Case cases[] = {
        {"text.png", "not a PNG file"},
        {"cut.png", "truncated or damaged PNG"},
        {"rgb.png", "not an indexed-colour PNG"},
        {"small.png", "is 100 x 50, the scene must be 320 x 200"},
        {"many.png", "more than 16 colours (pixel (20, 10) has value 20"},
        {"missing.png", "not found"},
        {"huge.png", "too large to be a scene picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (scratch / c.file).string();
        const ToolRun run = run_tool({"to-planes", path, scratch.string()}, scratch);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.error_output.find(path + ": " + c.says), std::string::npos)
            << run.error_output;
        EXPECT_EQ(std::count(run.error_output.begin(), run.error_output.end(), '\n'), 1)
            << run.error_output;
        EXPECT_FALSE(fs::exists(scratch / "TAMVOREL.BLU")) << "no plane file from a bad picture";
    }
}

TEST_F(PictureToolTest, ShortPlaneFilesAreRefusedByName) {
    Picture picture;
    write_plane_files(scratch, picture);
    auto red = read_file_bytes(scratch / "TAMVOREL.RED");
    red.resize(4007);
    write_bytes(scratch / "TAMVOREL.RED", red);
    const ToolRun run =
        run_tool({"to-png", scratch.string(), (scratch / "out.png").string()}, scratch);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.error_output.find((scratch / "TAMVOREL.RED").string() +
                                    ": shorter than its header says (4000 of 8000 data bytes)"),
              std::string::npos)
        << run.error_output;
}

TEST_F(PictureToolTest, UsageMistakesAreNotTakenForBadFiles) {
    EXPECT_EQ(run_tool({}, scratch).status, 2);
    EXPECT_EQ(run_tool({"to-planes"}, scratch).status, 2);
    EXPECT_EQ(run_tool({"paint"}, scratch).status, 2);
    EXPECT_EQ(run_tool({"--help"}, scratch).status, 0);
}

}  // namespace
}  // namespace velvetreel::picture
