// velvetreel-picture run as a program: conversions both ways, the committed files, the scene's
// rules, bad inputs, paint programs' palettes, and what it says about itself.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "display/scene_layout.hpp"
#include "display/sprites.hpp"
#include "picture_format.hpp"
#include "png_fixtures.hpp"
#include "scene_rules.hpp"
#include "scene_sheet.hpp"
#include "support/picture_files.hpp"
#include "tool_fixture.hpp"
#include "tool_text.hpp"

namespace velvetreel::picture {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::committed_scene;
using testing::run_tool;
using testing::ToolRun;
using testing::write_bytes;

// Runs the picture tool as a child program and judges it from outside, by its exit status, its
// output and error text, and the files it leaves. The tests share a pattern: put inputs in the
// fixture's `scratch` directory, run a command there, then compare. Status 0 means done, 1 a
// refused input or failed write, and 2 a mistake in the command line. Where one run feeds another,
// as planes feed `to-png`, the first status is asserted so that a later failure isn't blamed on
// the wrong step. Much of the expected text is literal, so rewording a message means changing it
// here too.
const fs::path data_directory = VELVETREEL_DATA_DIR;

// A true-colour PNG, which the tool must refuse.
void write_rgb_png(const fs::path& path, int w, int h) {
    // libpng's simplified writer needs the structure zeroed and its version set before use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    // Three bytes a pixel, so a 320 x 200 picture takes 192,000 bytes, each of them 40.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 3), 40);
    // The stride of 0 tells libpng that the rows are packed. ASSERT_TRUE returns without a value,
    // so this helper has to be void.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
}

// Counts newlines, not pieces of text: a last line without its newline isn't counted.
std::size_t lines_in(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

using PictureToolTest = testing::ScratchTest;

TEST_F(PictureToolTest, TheCommittedPlaneFilesAreWhatTheConverterMakesOfTheCommittedPicture) {
    const ToolRun run =
        run_tool({"to-planes", committed_scene.string(), scratch.string()}, scratch);
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(run.error_output, "") << "the committed scene keeps every rule";
    EXPECT_EQ(run.output, committed_scene.string() + " keeps all 5 rules of the scene\nwrote in " +
                              scratch.string() +
                              ": TAMVOREL.BLU, TAMVOREL.GRN, TAMVOREL.RED and TAMVOREL.INT\n");
    for (const auto& plane : display::plane_files) {
        SCOPED_TRACE(plane.name);
        const auto made = read_file_bytes(scratch / plane.name);
        // 7 header bytes and 8000 of data: 320 x 200 pixels at one bit each is 64,000 bits.
        EXPECT_EQ(made.size(), 8007u);
        // Compared with the committed planes, so a picture changed without converting it again
        // fails here.
        EXPECT_EQ(made, read_file_bytes(data_directory / plane.name))
            << "run velvetreel-picture to-planes again";
    }
}

TEST_F(PictureToolTest, ThePainterStillPaintsTheCommittedPictureByteForByte) {
    const fs::path painted = scratch / "scene.png";
    const ToolRun run = testing::run_program(VELVETREEL_PAINTER, {painted.string()}, scratch);
    ASSERT_EQ(run.status, 0) << run.error_output;
    const auto bytes = bytes_of(painted);
    // Bytes are compared first, and the pictures are decoded only on a mismatch, to tell a change
    // in the PNG encoding from a change in what is painted.
    if (bytes != bytes_of(committed_scene))
        FAIL() << (read_png(painted) == read_png(committed_scene)
                       ? "the same pixels in other bytes: "
                       : "other pixels: ")
               << "run velvetreel-paint-scene data/scene.png, or change the painter back";
}

TEST_F(PictureToolTest, PictureToPlanesAndBackGivesThePictureAgain) {
    Picture picture;
    // Gives neighbours different attributes and uses all 16 of them: along row 0 the value is x *
    // 7 % 16, which takes every value from 0 to 15 in each 16 pixels. At (2, 1) it is (14 + 3 + 2)
    // % 16 = 3. A swapped plane, bit or row would show in the comparison.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at(x, y) = static_cast<std::uint8_t>((x * 7 + y * 3 + x * y) % 16);
    write_bytes(scratch / "in.png", encode_png(picture));
    // The pattern is no proper scene, so without `--keep-going` no planes would be written. For
    // example (146, 71), in the flame box that must be black, gets 11601 % 16 = 1.
    const ToolRun there = run_tool(
        {"--keep-going", "to-planes", (scratch / "in.png").string(), scratch.string()}, scratch);
    ASSERT_EQ(there.status, 0) << there.error_output;
    const ToolRun back =
        run_tool({"to-png", scratch.string(), (scratch / "out.png").string()}, scratch);
    ASSERT_EQ(back.status, 0) << back.error_output;
    // Pixels are compared, not file bytes, so the two PNG files may be encoded differently.
    EXPECT_EQ(read_png(scratch / "out.png"), picture);
}

TEST_F(PictureToolTest, PlaneFilesAreFoundWithoutRegardToCase) {
    const ToolRun run =
        run_tool({"to-planes", committed_scene.string(), scratch.string()}, scratch);
    ASSERT_EQ(run.status, 0) << run.error_output;
    // One name all in small letters, one mixed and two left in capitals: `to-png` has to match
    // each file by itself, not guess one spelling for the whole set.
    fs::rename(scratch / "TAMVOREL.BLU", scratch / "tamvorel.blu");
    fs::rename(scratch / "TAMVOREL.INT", scratch / "Tamvorel.Int");
    const ToolRun back =
        run_tool({"to-png", scratch.string(), (scratch / "back.png").string()}, scratch);
    ASSERT_EQ(back.status, 0) << back.error_output;
    EXPECT_EQ(read_png(scratch / "back.png"), read_png(committed_scene));
}

TEST_F(PictureToolTest, EveryOtherCommandWritesItsFilesAndSaysSo) {
    const ToolRun previews =
        run_tool({"previews", committed_scene.string(), scratch.string()}, scratch);
    ASSERT_EQ(previews.status, 0);
    for (const char* name : {"scene-default.png", "scene-flicker-a.png", "scene-flicker-b.png",
                             "scene-dark-room.png", "caption-on-black.png"})
        EXPECT_TRUE(fs::is_regular_file(scratch / name)) << name;
    EXPECT_EQ(previews.output, "wrote in " + scratch.string() +
                                   ": scene-default.png, scene-flicker-a.png, "
                                   "scene-flicker-b.png, scene-dark-room.png and "
                                   "caption-on-black.png\n");
    const fs::path sheet = scratch / "sheet.png";
    const ToolRun sheet_run =
        run_tool({"sheet", committed_scene.string(), sheet.string()}, scratch);
    ASSERT_EQ(sheet_run.status, 0);
    EXPECT_EQ(sheet_run.output, "wrote " + sheet.string() + "\n");
    // This reader reports the file's own size, which is needed because the sheet is 1280 x 800,
    // four times the scene each way.
    const auto sheet_png = testing::read_png(sheet);
    EXPECT_EQ(sheet_png.width, 1280);
    EXPECT_EQ(sheet_png.height, 800);
    const fs::path template_png = scratch / "template.png";
    const ToolRun template_run = run_tool({"template", template_png.string()}, scratch);
    ASSERT_EQ(template_run.status, 0);
    EXPECT_EQ(template_run.output, "wrote " + template_png.string() + "\n");
    EXPECT_EQ(read_png(template_png), blank_template());
    // The bare name `back.png` lands in the scratch directory, where the tool runs, and the
    // message repeats the name just as it was given.
    const ToolRun back = run_tool({"to-png", data_directory.string(), "back.png"}, scratch);
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(back.output, "wrote back.png\n");
}

// The committed scene with its wall painted light grey round the performer, the sheet's frames
// left as they are: the closing titles would clear the performer's strip to a black box on it.
TEST_F(PictureToolTest, AGreyWallBehindThePerformerIsRefusedForTheClosingFigure) {
    Picture scene = read_png(committed_scene);
    // True for a pixel inside any sprite's place on the screen. Corners are inclusive, so the far
    // edge is the put position plus the difference of the corners: a sprite with x1 = 10 and x2 =
    // 19 put at 50 covers 50 to 59. Leaving these pixels alone keeps the repainting from breaking
    // a second rule.
    const auto in_a_put_place = [](int x, int y) {
        for (int k = 0; k < display::sprite_count; ++k) {
            const auto& s = display::info(static_cast<display::Sprite>(k));
            if (x >= s.put_x && x <= s.put_x + s.x2 - s.x1 && y >= s.put_y &&
                y <= s.put_y + s.y2 - s.y1)
                return true;
        }
        return false;
    };
    // The repainted area reaches past the strip (69, 77)-(112, 101) on all sides. Only attributes
    // 0 and 5 turn grey, so pixels of other attributes stay as they were.
    for (int y = 60; y <= 140; ++y)
        for (int x = 40; x <= 114; ++x)
            if ((scene.at(x, y) == 0 || scene.at(x, y) == 5) && !in_a_put_place(x, y))
                scene.at(x, y) = 7;
    write_bytes(scratch / "grey-wall.png", encode_png(scene));
    const ToolRun run = run_tool({"to-planes", "grey-wall.png", "planes"}, scratch);
    EXPECT_EQ(run.status, 1);
    // The pixel named, (69, 76), lies one row above the strip: the rule looks at what surrounds
    // the cleared box as well. The whole text is compared, so a second broken rule would fail the
    // test.
    EXPECT_EQ(run.error_output,
              "velvetreel-picture: grey-wall.png: the closing figure's strip (69, 77)-(112, 101): "
              "(69, 76) is attribute 7, not black, 5 or 13\n"
              "velvetreel-picture: grey-wall.png: breaks 1 rule of the scene (see --help); no "
              "plane files written (--keep-going writes them anyway)\n");
    EXPECT_EQ(run.output, "");
    // The output directory itself must be missing, so the rules have to be checked before it is
    // created.
    EXPECT_FALSE(fs::exists(scratch / "planes"));
}

// The template outlines the places: to-planes names the rules the outlines break, and writes
// nothing unless told to go on.
TEST_F(PictureToolTest, ABrokenRuleIsNamedWithItsPlaceAndNothingIsWrittenUnlessAsked) {
    const fs::path template_png = scratch / "my-scene.png";
    ASSERT_EQ(run_tool({"template", template_png.string()}, scratch).status, 0);
    const fs::path directory = scratch / "my-scene";
    const ToolRun refused =
        run_tool({"to-planes", template_png.string(), directory.string()}, scratch);
    EXPECT_EQ(refused.status, 1);
    const std::string named = "velvetreel-picture: " + template_png.string() + ": ";
    // Each line is looked for on its own, so their order is free. The place (113, 90) is one
    // column right of the strip, whose last column is 112.
    for (const std::string& line :
         {named + "the flame box (146, 71)-(170, 79): (146, 71) is attribute 6, not black\n",
          named + "the smoke's path (139, 53)-(160, 79): (139, 53) is attribute 6, not black\n",
          named + "the closing figure's strip (69, 77)-(112, 101): (113, 90) is attribute 10, "
                  "not black, 5 or 13\n",
          named + "breaks 4 rules of the scene (see --help); no plane files written "
                  "(--keep-going writes them anyway)\n"})
        EXPECT_NE(refused.error_output.find(line), std::string::npos) << refused.error_output;
    // Four broken rules and the closing summary make five lines. Three of the rules are matched by
    // text above; the fourth is held only by this count and the summary's number.
    EXPECT_EQ(lines_in(refused.error_output), 5u) << refused.error_output;
    EXPECT_EQ(refused.output, "");
    EXPECT_FALSE(fs::exists(directory));

    // Here the option follows the arguments, while the round-trip test puts it before the command:
    // both places must work.
    const ToolRun kept_going =
        run_tool({"to-planes", template_png.string(), directory.string(), "--keep-going"}, scratch);
    EXPECT_EQ(kept_going.status, 0);
    EXPECT_NE(kept_going.error_output.find("written anyway (--keep-going)"), std::string::npos)
        << kept_going.error_output;
    // The sentence about keeping all 5 rules, printed for the committed scene, must not appear
    // here. The exact comparison sees to that.
    EXPECT_EQ(kept_going.output, "wrote in " + directory.string() +
                                     ": TAMVOREL.BLU, TAMVOREL.GRN, TAMVOREL.RED and "
                                     "TAMVOREL.INT\n");
    for (const auto& plane : display::plane_files)
        EXPECT_TRUE(fs::is_regular_file(directory / plane.name)) << plane.name;
}

TEST_F(PictureToolTest, BadPicturesGiveOneLineNamingTheFileAndStatusOne) {
    const auto scene = read_file_bytes(committed_scene);
    write_bytes(scratch / "text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '\n'});
    // 200 bytes keep the PNG signature, so this file must be reported as damaged, not as something
    // other than a PNG.
    write_bytes(scratch / "cut.png", {scene.begin(), scene.begin() + 200});
    write_rgb_png(scratch / "rgb.png", width, height);
    // A well-formed indexed picture in standard colours, so its size is the only thing to refuse.
    std::vector<std::uint8_t> small(100 * 50, 3);
    write_bytes(scratch / "small.png", encode_indexed_png(100, 50, small, pc::standard_colours));
    // Entry 2 alone is a standard colour; the other 31 are #090909. A single pixel, at 10 * 320 +
    // 20 = 3220, uses entry 20, and the message must name it as (20, 10). Colours are judged by
    // the palette entry a pixel uses, not by its index.
    std::vector<pc::Rgb> grey(32, pc::Rgb{9, 9, 9});
    grey[2] = pc::standard_colours[2];
    std::vector<std::uint8_t> mostly_green(width * height, 2);
    mostly_green[static_cast<std::size_t>(10 * width + 20)] = 20;
    write_bytes(scratch / "grey.png", encode_indexed_png(width, height, mostly_green, grey));
    // Sparse: a huge file that costs no disk.
    std::ofstream(scratch / "huge.png").put('x');
    // 4 GiB. The shift is done in `std::uintmax_t` because 1 << 32 doesn't fit an int.
    fs::resize_file(scratch / "huge.png", std::uintmax_t{1} << 32);
    fs::create_directory(scratch / "folder.png");
    // A gigabyte of zeros beyond the 64,200 bytes needed, which are 200 rows of 320 pixels and a
    // filter byte each. The file is small, so a limit on file size alone wouldn't catch it.
    write_bytes(scratch / "inflating.png", testing::png_with_image_data(std::uint64_t{1} << 30));
    // The link points to its own name, so opening it fails with the system's error for too many
    // links.
    fs::create_symlink("loop.png", scratch / "loop.png");
    // Opening a FIFO for reading normally blocks until a writer comes, so the tool has to find out
    // what kind of file it is first. The 10 second limit below turns a hang into a failure.
    ASSERT_EQ(::mkfifo((scratch / "fifo.png").c_str(), 0600), 0);  // nobody writes it
    struct Case {
        const char* file;
        const char* says;
    };
    const Case cases[] = {
        {"text.png", "not a PNG file"},
        {"cut.png", "truncated or damaged PNG"},
        {"rgb.png", "not an indexed-colour PNG"},
        {"small.png", "is 100 x 50, the scene must be 320 x 200"},
        {"grey.png", "pixel (20, 10) is #090909, which is none of the 16 standard colours"},
        {"missing.png", "not found"},
        {"folder.png", "not a file"},
        {"fifo.png", "not a file"},
        {"loop.png", "cannot be read (Too many levels of symbolic links)"},
        {"huge.png", "too large to be a scene picture"},
        {"inflating.png",
         "its image data inflates to more than the 64200 bytes a 320 x 200 picture holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (scratch / c.file).string();
        const ToolRun run =
            run_tool({"to-planes", path, scratch.string()}, scratch, std::nullopt, 10);
        EXPECT_EQ(run.status, 1) << "-1: still waiting after 10 s";
        // `rfind` from position 0 can match only at the start, so this is a prefix test: text may
        // follow what the case says.
        EXPECT_EQ(run.error_output.rfind("velvetreel-picture: " + path + ": " + c.says, 0), 0u)
            << run.error_output;
        EXPECT_EQ(lines_in(run.error_output), 1u) << run.error_output;
        // The cases share one output directory, so a plane file left by any of them fails this
        // check from then on.
        EXPECT_FALSE(fs::exists(scratch / "TAMVOREL.BLU")) << "no plane file from a bad picture";
    }
}

TEST_F(PictureToolTest, ShortPlaneFilesAreRefusedByName) {
    const ToolRun run =
        run_tool({"to-planes", committed_scene.string(), scratch.string()}, scratch);
    ASSERT_EQ(run.status, 0) << run.error_output;
    auto red = read_file_bytes(scratch / "TAMVOREL.RED");
    // 7 header bytes and 4000 of data. The header still promises 8000, which is the mismatch the
    // message must report.
    red.resize(4007);
    write_bytes(scratch / "TAMVOREL.RED", red);
    const ToolRun back =
        run_tool({"to-png", scratch.string(), (scratch / "out.png").string()}, scratch);
    EXPECT_EQ(back.status, 1);
    EXPECT_NE(
        back.error_output.find((scratch / "TAMVOREL.RED").string() +
                               ": it is shorter than its header says (4000 of 8000 data bytes)"),
        std::string::npos)
        << back.error_output;
    EXPECT_FALSE(fs::exists(scratch / "out.png"));
}

// A name's bytes never reach the terminal raw: escaped, the message stays one line.
TEST_F(PictureToolTest, NamesInMessagesAreEscaped) {
    // The name holds a terminal colour sequence and a newline. No such file is made, because the
    // "not found" message is enough to show how the name is printed.
    const std::string odd = (scratch / "odd\x1b[31m\nname.png").string();
    const ToolRun run = run_tool({"sheet", odd, (scratch / "out.png").string()}, scratch);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error_output,
              "velvetreel-picture: " + scratch.string() + "/odd\\x1b[31m\\nname.png: not found\n");
}

TEST_F(PictureToolTest, UsageMistakesAreNotTakenForBadFiles) {
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    // In the last case the command and its argument are good, so the misspelt option alone must
    // stop the run.
    const std::vector<Case> cases = {
        {{}, "no command given"},
        {{"to-planes"}, "to-planes takes SCENE.png DIR"},
        {{"template", "a.png", "b.png"}, "template takes OUT.png"},
        {{"paint"}, "unknown command paint"},
        {{"--keep-gong", "template", "a.png"}, "unknown option --keep-gong"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const ToolRun run = run_tool(c.arguments, scratch);
        // Status 2 lets a script tell a wrong command line from a bad file, which gives 1.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.error_output,
                  "velvetreel-picture: " + std::string(c.says) + " (see --help)\n");
    }
    // After "--" a name may start with a dash.
    const ToolRun dashed = run_tool({"template", "--", (scratch / "-t.png").string()}, scratch);
    EXPECT_EQ(dashed.status, 0) << dashed.error_output;
    EXPECT_TRUE(fs::exists(scratch / "-t.png"));
}

// ---------------------------------------------------------------- what it says of itself

TEST_F(PictureToolTest, HelpListsEveryCommandOptionColourAndRule) {
    // The shell sends the help to standard error, so it is read from `error_output` below. The
    // single quotes keep a tool path with spaces in one piece.
    const ToolRun run = testing::run_program(
        "/bin/sh", {"-c", std::string("'") + VELVETREEL_PICTURE_TOOL + "' --help >&2"}, scratch);
    ASSERT_EQ(run.status, 0);
    const std::string& help = run.error_output;
    EXPECT_EQ(help.rfind("Usage: velvetreel-picture [OPTION]... COMMAND ARGUMENT...\n", 0), 0u);
    // The names come from the tool's own tables, so a command, option or rule added there without
    // appearing in the help fails here.
    for (const CommandInfo& command : command_table())
        EXPECT_NE(help.find("  " + command.name + " " + command.arguments), std::string::npos)
            << command.name;
    for (const ToolOptionInfo& option : tool_option_table())
        EXPECT_NE(help.find(std::string(option.name)), std::string::npos) << option.name;
    for (std::size_t colour = 0; colour < 16; ++colour)
        EXPECT_NE(help.find(colour_name(pc::standard_colours[colour]) + " " +
                            std::string(colour_word(static_cast<int>(colour)))),
                  std::string::npos)
            << colour;
    for (const SceneRule& rule : scene_rules())
        EXPECT_NE(help.find("  " + rule.name + ": "), std::string::npos) << rule.name;
    // Walks the text newline by newline. `end - start` leaves the newline out, so 80 bytes pass
    // and 81 fail.
    std::size_t start = 0;
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
}

TEST_F(PictureToolTest, TheManualPageFormatsCleanlyAndNamesEveryCommandAndRule) {
    // `-z` drops the formatted page and `-ww` turns on all warnings, so whatever arrives on
    // standard error is a complaint about the page.
    const ToolRun run = testing::run_program(
        "/bin/sh",
        {"-c", std::string("groff -man -Tutf8 -ww -z '") + VELVETREEL_PICTURE_MANUAL + "'"},
        scratch);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.error_output, "") << "groff's warnings";
    const auto bytes = bytes_of(VELVETREEL_PICTURE_MANUAL);
    const std::string page(bytes.begin(), bytes.end());
    EXPECT_EQ(page.find('@'), std::string::npos) << "an unfilled @name@";
    // Writes dashes as the page's source does: `to-png` becomes `to\-png`. Each replacement is two
    // characters long, so the search moves on by 2; moving by less would find the same dash again
    // and never end.
    const auto escaped = [](std::string text) {
        for (std::size_t at = 0; (at = text.find('-', at)) != std::string::npos; at += 2)
            text.replace(at, 1, "\\-");
        return text;
    };
    for (const CommandInfo& command : command_table())
        EXPECT_NE(page.find("\\fB" + escaped(command.name) + "\\fR"), std::string::npos)
            << command.name;
    for (const ToolOptionInfo& option : tool_option_table())
        EXPECT_NE(page.find("\\fB" + escaped(std::string(option.name)) + "\\fR"), std::string::npos)
            << option.name;
    // The first letter is dropped so that the page may begin the name with a capital.
    for (const SceneRule& rule : scene_rules())
        EXPECT_NE(page.find(escaped(rule.name.substr(1))), std::string::npos) << rule.name;
}

TEST_F(PictureToolTest, AFailedWriteOfItsHelpIsAnError) {
    // `/dev/full` opens normally but fails each write as if the disk were full. With buffered
    // output that can show as late as the final flush, so the tool must check that too before it
    // reports success.
    const ToolRun run = testing::run_program(
        "/bin/sh", {"-c", std::string("'") + VELVETREEL_PICTURE_TOOL + "' --help >/dev/full"},
        scratch);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error_output,
              "velvetreel-picture: standard output: cannot be written (No space left on device)\n");
}

}  // namespace
}  // namespace velvetreel::picture
