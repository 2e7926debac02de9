// The picture load: plane files stored through the write mask, their failures, the sixteen cuts
// and the cleared places.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "display/picture.hpp"
#include "display/run_time_error.hpp"
#include "display/screen_fixture.hpp"
#include "picture_format.hpp"
#include "support/unprivileged.hpp"

namespace velvetreel::display {
namespace {

namespace fs = std::filesystem;

// Builds a plane file in memory: a kind byte, then segment, offset and length with the low byte
// first, then the data. The declared length and the bytes present are separate, so a file can be
// shorter or longer than it claims. A length of 8000 is 0x1F40 and is written as 0x40, 0x1F. The
// same seed gives the same data.
std::vector<std::uint8_t> plane_file(std::size_t declared, std::size_t present, std::uint32_t seed,
                                     std::uint8_t kind = 0xFD, std::uint16_t segment = 0xA000,
                                     std::uint16_t offset = 0) {
    std::vector<std::uint8_t> bytes = {kind,
                                       static_cast<std::uint8_t>(segment & 0xFF),
                                       static_cast<std::uint8_t>(segment >> 8),
                                       static_cast<std::uint8_t>(offset & 0xFF),
                                       static_cast<std::uint8_t>(offset >> 8),
                                       static_cast<std::uint8_t>(declared & 0xFF),
                                       static_cast<std::uint8_t>(declared >> 8)};
    std::mt19937 random{seed};
    for (std::size_t i = 0; i < present; ++i)
        bytes.push_back(static_cast<std::uint8_t>(random()));
    return bytes;
}

// An existing file is replaced. The stream closes when the function returns, so the bytes are
// there for the load that follows.
void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Runs a step once and lets its error pass through to the caller of the load.
const StepRunner just_run = [](const std::function<void()>& step) { step(); };

// The four files and the planes they load into, in the order of the load.
struct ExpectedPlaneFile {
    const char* name;
    int plane;
};
// The position in the list is the order of loading, and the plane number gives the write mask 1 <<
// plane.
constexpr ExpectedPlaneFile expected_plane_files[] = {
    {"TAMVOREL.BLU", 0}, {"TAMVOREL.GRN", 1}, {"TAMVOREL.RED", 2}, {"TAMVOREL.INT", 3}};

// Where each sprite is cut from the sheet, corners included, in the order of the sprite buffers.
struct ExpectedCut {
    Sprite sprite;
    // Both corners belong to the sprite, so mouth_1 is 124 - 108 + 1 = 17 pixels wide and 6 high.
    int x1, y1, x2, y2;
};
// clang-format off
constexpr ExpectedCut expected_cuts[] = {
    {Sprite::banner,          55, 167, 257, 171},
    {Sprite::caption,        219,  73, 284, 111},
    {Sprite::closing_figure,  48,  16, 101,  51},
    {Sprite::hands_1,        105,  34, 141,  51},
    {Sprite::hands_2,        145,  34, 181,  51},
    {Sprite::hands_3,        185,  34, 221,  51},
    {Sprite::hands_4,        225,  34, 261,  51},
    {Sprite::mouth_1,        108,  25, 124,  30},
    {Sprite::mouth_2,        148,  25, 164,  30},
    {Sprite::mouth_wide,     188,  25, 204,  30},
    {Sprite::mouth_rest,     228,  25, 244,  30},
    {Sprite::eyes_open,      109,  15, 119,  21},
    {Sprite::eyes_half,      189,  15, 199,  21},
    {Sprite::eyes_shut,      229,  15, 239,  21},
    {Sprite::foot_1,         265,  38, 286,  51},
    {Sprite::foot_2,         265,  21, 286,  34},
};
// clang-format on

// What the load clears after the cut: the sheet's strip, the banner's and the caption's places.
bool cleared_after_the_cut(int x, int y) {
    // The strip needs no lower limits because the callers start at 0. It covers the places of all
    // the sprites except the banner and the caption, whose own rectangles follow.
    return (x <= 287 && y <= 52) || (x >= 55 && x <= 257 && y >= 167 && y <= 171) ||
           (x >= 219 && x <= 284 && y >= 73 && y <= 111);
}

// Gives each test an emulated screen and an empty folder of its own for plane files. The load is
// called through load(), which turns a RunTimeError into a value that the test can inspect
// together with the memory left behind.
struct PictureLoadTest : ScreenTest {
    fs::path directory;

    void SetUp() override {
        ScreenTest::SetUp();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process number and the test's name keep tests that run at the same time out of each
        // other's folders.
        directory = fs::temp_directory_path() /
                    ("velvetreel-picture-" + std::to_string(::getpid()) + "-" + test->name());
        // A process number can come round again, so a folder left by an earlier run is removed
        // first.
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override {
        std::error_code ignored;
        // A folder without permissions couldn't be emptied, so they are given back before the
        // removal. Errors are ignored, as a failed clean-up shouldn't fail the test.
        fs::permissions(directory, fs::perms::owner_all, ignored);
        fs::remove_all(directory, ignored);
    }
    fs::path file(std::string_view name) const { return directory / name; }

    // Loads one file into the planes of `mask`; the error it failed with, if any.
    std::optional<RunTimeError> load(const fs::path& path, int mask = 15) {
        // The loader stores through the mask in force and takes no plane argument, so the mask has
        // to be set first. The default of 15 stores into all four planes at once.
        screen.select_write_planes(mask);
        try {
            load_plane_file(screen, path.parent_path().string(), path.filename().string());
        } catch (const RunTimeError& error) {
            return error;
        }
        return std::nullopt;
    }
};

TEST_F(PictureLoadTest, FullPlaneFilesFillPageZeroAndLeaveEveryOtherByteAlone) {
    // Random memory rather than zeros, so that a byte wrongly cleared shows up as well as one
    // wrongly written.
    fill_random(video, 7);
    const auto before = all_memory(video);
    std::array<std::vector<std::uint8_t>, 4> files;
    for (const auto& [name, plane] : expected_plane_files) {
        const auto k = static_cast<std::size_t>(plane);
        files[k] = plane_file(8000, 8000, static_cast<std::uint32_t>(100 + k));
        // 320 * 200 pixels at one bit each are 8000 bytes, and the header adds 7.
        ASSERT_EQ(files[k].size(), 8007u);
        write_file(file(name), files[k]);
        EXPECT_FALSE(load(file(name), 1 << plane));
    }
    for (int k = 0; k < 4; ++k)
        for (std::size_t i = 0; i < pc::plane_bytes; ++i) {
            // File data starts at byte 7, after the header. Bytes 8000 to 8191 belong to page 0
            // but lie below the visible rows, and they must survive like the other pages.
            const std::uint8_t expected =
                i < 8000 ? files[static_cast<std::size_t>(k)][7 + i]
                         : before[static_cast<std::size_t>(k) * pc::plane_bytes + i];
            ASSERT_EQ(video.plane(k)[i], expected) << "plane " << k << " byte " << i;
        }
}

// The PC's disk knew no case: a folder of lower-case or mixed-case names is the same scene, and
// an exact name is preferred where both stand.
TEST_F(PictureLoadTest, PlaneFileNamesAreMatchedWithoutRegardToCase) {
    const auto blue = plane_file(8000, 8000, 41);
    const auto other = plane_file(8000, 8000, 42);
    for (const char* name : {"tamvorel.blu", "Tamvorel.Blu", "TAMVOREL.blu"}) {
        SCOPED_TRACE(name);
        // The folder is made anew, so that one spelling stands in it at a time.
        fs::remove_all(directory);
        fs::create_directories(directory);
        write_file(file(name), blue);
        // Clearing the plane keeps the bytes of the round before from passing for a successful
        // load.
        std::fill_n(video.plane(0), 8000, std::uint8_t{0});
        EXPECT_FALSE(load(file("TAMVOREL.BLU"), 1));
        ASSERT_TRUE(std::equal(blue.begin() + 7, blue.end(), video.plane(0)));
    }
    // The folder still holds "TAMVOREL.blu" from the last round. The exact name gets different
    // bytes, so the plane tells which of the two files was read.
    write_file(file("TAMVOREL.BLU"), other);
    EXPECT_FALSE(load(file("TAMVOREL.BLU"), 1));
    EXPECT_TRUE(std::equal(other.begin() + 7, other.end(), video.plane(0)));
    EXPECT_EQ(choose_data_directory(machine, std::vector<std::string>{directory.string()}),
              directory.string());
}

struct HeaderCase {
    const char* name;
    // The length that the header states, and the number of data bytes that really follow it.
    std::size_t declared, present;
    std::uint8_t kind;
    std::uint16_t segment, offset;
    bool fails;
    const char* detail;  // what the error says
};

// The length field alone sets how much is stored; kind, segment and offset have no influence. Data
// beyond the length is ignored. A file that ends early is an error, but the bytes it did have are
// stored first and stay there.
TEST_F(PictureLoadTest, TheLengthFieldDecidesWhatIsStored) {
    // clang-format off
    const HeaderCase cases[] = {
        {"usual header",          8000, 8000, 0xFD, 0xA000, 0,      false, ""},
        {"length 0",                 0,  500, 0xFD, 0xA000, 0,      false, ""},
        {"bytes after the data",   100,  300, 0xFD, 0xA000, 0,      false, ""},
        {"5,000 of 8,000 present", 8000, 5000, 0xFD, 0xA000, 0,     true,
         "it is shorter than its header says (5000 of 8000 data bytes)"},
        {"other kind byte",       8000, 8000, 0x00, 0xA000, 0,      false, ""},
        {"other segment, offset", 8000, 8000, 0x42, 0xB800, 0x1234, false, ""},
        {"long, into page 2",    20000, 20000, 0xFD, 0xA000, 0,     false, ""},
        {"65,535 with 100",      65535,  100, 0xFD, 0xA000, 0,      true,
         "it is shorter than its header says (100 of 65535 data bytes)"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill_random(video, 11);
        const auto before = all_memory(video);
        const auto bytes = plane_file(c.declared, c.present, 5, c.kind, c.segment, c.offset);
        const auto path = file("TAMVOREL.BLU");
        write_file(path, bytes);
        const auto error = load(path, 1);
        ASSERT_EQ(error.has_value(), c.fails);
        if (error) {
            EXPECT_EQ(error->code, ErrorCode::bad_file_mode);
            EXPECT_EQ(error->detail, c.detail);
        }
        // The same rule holds for success and failure: with 5000 of 8000 bytes present 5000 are
        // stored, with 300 present and a length of 100 just 100. The 20,000-byte case runs past
        // page 1 and 3,616 bytes into page 2.
        const std::size_t stored = std::min(c.declared, c.present);
        for (std::size_t i = 0; i < pc::plane_bytes; ++i)
            ASSERT_EQ(video.plane(0)[i], i < stored ? bytes[7 + i] : before[i]) << "byte " << i;
        // Indexing past the end of plane 0 reads planes 1 to 3, which mask 1 must leave alone.
        for (std::size_t i = pc::plane_bytes; i < before.size(); ++i)
            ASSERT_EQ(video.plane(0)[i], before[i]) << "a plane outside the mask changed";
    }
}

// Covers two ways of being refused: a file that can't be read, and a readable file inside a folder
// that can't be entered. Both must be reported as missing permission, not as a missing file.
TEST_F(PictureLoadTest, WithoutPermissionToReadTheLoadSaysSo) {
    const auto unreadable = file("TAMVOREL.INT");
    write_file(unreadable, plane_file(8000, 8000, 3));
    fs::permissions(unreadable, fs::perms::none);
    const auto locked = directory / "locked";
    fs::create_directory(locked);
    // Written before the folder is locked, as nothing can be created in it afterwards.
    write_file(locked / "TAMVOREL.INT", plane_file(8000, 8000, 3));
    fs::permissions(locked, fs::perms::none);
    {
        // Root reads files whatever their permission bits say, so the checks run with those rights
        // given up. They come back at the end of the block.
        const testing::Unprivileged as_nobody;
        if (!as_nobody.active()) GTEST_SKIP() << "root could not give up its rights";
        for (const auto& path : {unreadable, locked / "TAMVOREL.INT"}) {
            SCOPED_TRACE(path.string());
            const auto error = load(path);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, ErrorCode::bad_file_mode);
            EXPECT_EQ(error->detail, "no permission to read it");
            // plane_file_fault reports the same words as a result instead of an error thrown.
            const auto fault =
                plane_file_fault(machine, path.parent_path().string(), "TAMVOREL.INT");
            ASSERT_TRUE(fault);
            EXPECT_EQ(fault->words, "no permission to read it");
        }
    }
    // TearDown opens up just the top folder, so the inner one has to be made accessible here
    // before it can be removed.
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(PictureLoadTest, ARealPlaneFileCutAnywhereFailsCleanlyAndKeepsWhatWasThere) {
    const auto whole = picture::read_file_bytes(fs::path(VELVETREEL_DATA_DIR) / "TAMVOREL.RED");
    ASSERT_EQ(whole.size(), 8007u);
    const auto path = file("TAMVOREL.RED");
    // Goes through all 8,008 lengths from the empty file to the whole one. Up to 6 bytes the
    // header itself is incomplete, at 7 there is a header without data, and only 8,007 bytes may
    // load without an error.
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        write_file(path, {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)});
        // The plane is cleared for each length. Otherwise the bytes stored in the round before,
        // which are the same up to the last one, would hide a load that stored too little.
        std::fill_n(video.plane(2), 8000, std::uint8_t{0});
        const auto error = load(path, 4);
        ASSERT_EQ(error.has_value(), size < whole.size()) << size << " bytes";
        if (error) {
            ASSERT_EQ(error->code, ErrorCode::bad_file_mode) << size << " bytes";
        }
        // A file of 1,007 bytes leaves 1,000 bytes in the plane and zeros after them.
        const std::size_t stored = size > 7 ? size - 7 : 0;
        std::vector<std::uint8_t> expected(8000, 0);
        std::copy_n(whole.begin() + 7, stored, expected.begin());
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), video.plane(2)))
            << size << " bytes: the plane is not the bytes that were there";
    }
}

TEST_F(PictureLoadTest, WithoutTheGreenFileTheLoadStopsThereAfterTheBluePlane) {
    const auto blue = plane_file(8000, 8000, 21);
    write_file(file("TAMVOREL.BLU"), blue);
    // Red and intensity are present, so planes 2 and 3 can only stay empty if the load really
    // stops at green.
    write_file(file("TAMVOREL.RED"), plane_file(8000, 8000, 22));
    write_file(file("TAMVOREL.INT"), plane_file(8000, 8000, 23));
    SpriteTable sprites;
    try {
        load_scene_picture(screen, sprites, directory.string(), just_run);
        FAIL() << "the load went on without TAMVOREL.GRN";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.code, ErrorCode::file_not_found);
        EXPECT_EQ(error.detail, "not found");
    }
    for (std::size_t i = 0; i < 8000; ++i)
        ASSERT_EQ(video.plane(0)[i], blue[7 + i]);
    for (int k = 1; k < 4; ++k)
        for (std::size_t i = 0; i < 8000; ++i)
            ASSERT_EQ(video.plane(k)[i], 0);
    // The sprites are cut after the files are loaded, so a load that stopped early must leave
    // their buffers at zero.
    for (int s = 0; s < sprite_count; ++s)
        for (auto word : sprites.buffer(static_cast<Sprite>(s)))
            ASSERT_EQ(word, 0) << "sprite " << s;
    EXPECT_EQ(video.map_mask(), 2) << "the failed step leaves the mask for its retry";
}

TEST_F(PictureLoadTest, ARetriedStepPicksUpAFileThatAppearedMeanwhile) {
    const auto green = plane_file(8000, 8000, 31);
    for (const char* name : {"TAMVOREL.BLU", "TAMVOREL.RED", "TAMVOREL.INT"})
        write_file(file(name), plane_file(8000, 8000, 30));
    SpriteTable sprites;
    int failures = 0;
    // When a step fails, the missing file is put in place and the same step runs again. A second
    // failure would leave the runner and end the load. This works because a failed step can be
    // repeated without redoing the ones before it.
    const StepRunner retry_once = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const RunTimeError&) {
            ++failures;
            write_file(file("TAMVOREL.GRN"), green);
            step();
        }
    };
    load_scene_picture(screen, sprites, directory.string(), retry_once);
    EXPECT_EQ(failures, 1);
    // Green is plane 1: the retry stored into it alone, with the mask its step had set.
    for (int y = 53; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if ((x >= 55 && x <= 257 && y >= 167 && y <= 171) ||
                (x >= 219 && x <= 284 && y >= 73 && y <= 111))
                continue;
            // Forty bytes make a row and bit 7 is the leftmost pixel: (10, 60) is byte 2401, bit
            // 5.
            const std::size_t i = static_cast<std::size_t>(y * 40 + x / 8);
            ASSERT_EQ((video.plane(1)[i] >> (7 - x % 8)) & 1, (green[7 + i] >> (7 - x % 8)) & 1);
        }
}

TEST_F(PictureLoadTest, TheScreenStaysBlackUntilTheSceneIsFinished) {
    SpriteTable sprites;
    std::vector<std::array<std::uint8_t, 16>> palettes;
    std::vector<int> masks;
    // Notes the palette and the mask as they stand after each step, so the test sees what would be
    // on the screen between steps.
    const StepRunner watch = [&](const std::function<void()>& step) {
        step();
        palettes.push_back(video.palette());
        masks.push_back(video.map_mask());
    };
    load_scene_picture(screen, sprites, VELVETREEL_DATA_DIR, watch);
    // The loop below leaves out 15 steps at the start and 16 at the end, so with fewer steps it
    // could check nothing and still succeed.
    ASSERT_GT(palettes.size(), 32u);
    const std::array<std::uint8_t, 16> black{};
    // The palette must be wholly black from the sixteenth step on, and stay so until the last
    // sixteen steps bring the colours back. Writing i + 16 on the left avoids an unsigned
    // subtraction that could wrap.
    for (std::size_t i = 15; i + 16 < palettes.size(); ++i)
        EXPECT_EQ(palettes[i], black) << "step " << i;
    EXPECT_EQ(palettes.back(), display::default_palette);
    // The mask is 1, 2, 4, 8 while each file loads and 15 from then on.
    std::vector<int> plane_masks;
    // Steps that share a mask are reduced to one entry and 15 is passed over, which leaves the
    // order in which the planes were selected.
    for (int mask : masks)
        if (mask != 15 && (plane_masks.empty() || plane_masks.back() != mask))
            plane_masks.push_back(mask);
    EXPECT_EQ(plane_masks, (std::vector<int>{1, 2, 4, 8}));
    EXPECT_EQ(masks.back(), 15);
}

TEST_F(PictureLoadTest, TheLoadedSceneIsThePictureWithoutSheetBannerAndCaption) {
    SpriteTable sprites;
    load_scene_picture(screen, sprites, VELVETREEL_DATA_DIR, just_run);
    // The reference picture still has the sheet, banner and caption in it, so those places are
    // expected to be 0 on the screen instead.
    const auto scene = picture::read_png(fs::path(VELVETREEL_DATA_DIR) / "scene.png");
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(screen.read_pixel(x, y), cleared_after_the_cut(x, y) ? 0 : scene.at(x, y))
                << x << ", " << y;

    // The caption's place was cleared, but its buffer was filled before that. Putting it back at
    // its own corner must restore the picture there.
    screen.put_sprite(219, 73, sprites.buffer(Sprite::caption));
    for (int y = 73; y <= 111; ++y)
        for (int x = 219; x <= 284; ++x)
            ASSERT_EQ(screen.read_pixel(x, y), scene.at(x, y));
}

// Each plane file into its own plane: four files of different bytes, each plane holds its file's
// (outside what the load clears).
TEST_F(PictureLoadTest, EachFileLoadsIntoItsOwnPlane) {
    std::array<std::vector<std::uint8_t>, 4> files;
    for (const auto& [name, plane] : expected_plane_files) {
        // Different seeds give the files different data, so two planes that were swapped can't
        // match.
        files[static_cast<std::size_t>(plane)] =
            plane_file(8000, 8000, static_cast<std::uint32_t>(60 + plane));
        write_file(file(name), files[static_cast<std::size_t>(plane)]);
    }
    SpriteTable sprites;
    load_scene_picture(screen, sprites, directory.string(), just_run);
    for (int plane = 0; plane < 4; ++plane)
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                // The comparison goes by pixels because a cleared place can end inside a byte: the
                // banner starts at x = 55, the last pixel of byte 6, whose other seven keep the
                // file's bits.
                if (cleared_after_the_cut(x, y)) continue;
                const std::size_t i = static_cast<std::size_t>(y * 40 + x / 8);
                const int bit = 7 - x % 8;
                ASSERT_EQ((video.plane(plane)[i] >> bit) & 1,
                          (files[static_cast<std::size_t>(plane)][7 + i] >> bit) & 1)
                    << "plane " << plane << " at " << x << ", " << y;
            }
}

TEST_F(PictureLoadTest, EverySpriteHoldsItsRectangleOfThePicture) {
    SpriteTable sprites;
    load_scene_picture(screen, sprites, VELVETREEL_DATA_DIR, just_run);
    const auto scene = picture::read_png(fs::path(VELVETREEL_DATA_DIR) / "scene.png");
    // Makes sure that a sprite added to the enumeration gets a line in the table as well;
    // otherwise it would go unchecked.
    ASSERT_EQ(std::size(expected_cuts), static_cast<std::size_t>(sprite_count));
    for (const auto& cut : expected_cuts) {
        SCOPED_TRACE(std::string(info(cut.sprite).name));
        // Put one pixel off the cut's corner on a page of 6: the whole rectangle, nothing beyond.
        fill(screen, {0, 0, 319, 199}, 6);
        // The shift by one also changes the position within a byte, so the put can't succeed by
        // copying whole bytes. mouth_1, cut from x = 108 to 124, lands on 109 to 125.
        screen.put_sprite(cut.x1 + 1, cut.y1 + 1, sprites.buffer(cut.sprite));
        // The area checked reaches beyond the shifted sprite on all sides, where the 6 must
        // remain.
        for (int y = cut.y1 - 1; y <= cut.y2 + 2; ++y)
            for (int x = cut.x1 - 1; x <= cut.x2 + 2; ++x) {
                const bool inside = x > cut.x1 && x <= cut.x2 + 1 && y > cut.y1 && y <= cut.y2 + 1;
                ASSERT_EQ(screen.read_pixel(x, y), inside ? scene.at(x - 1, y - 1) : 6)
                    << x << ", " << y;
            }
    }
}

TEST_F(PictureLoadTest, TheFirstDirectoryHoldingAPlaneFileWins) {
    // This folder lies outside the fixture's own, so the test removes it itself, before and after
    // use.
    const auto base = fs::temp_directory_path() / ("velvetreel-dirs-" + std::to_string(::getpid()));
    fs::remove_all(base);
    for (const char* d : {"empty", "second", "third"})
        fs::create_directories(base / d);
    // One plane file of any of the four names is enough, and its contents aren't looked at: a
    // single byte will do. "second" wins by its place in the list, although "third" holds the file
    // that is loaded first.
    write_file(base / "second" / "TAMVOREL.INT", {1});
    write_file(base / "third" / "TAMVOREL.BLU", {1});
    const auto in_base = [&](const char* d) { return (base / d).string(); };
    const std::vector<std::string> all = {in_base("missing"), in_base("empty"), in_base("second"),
                                          in_base("third")};
    EXPECT_EQ(choose_data_directory(machine, all), in_base("second"));
    const std::vector<std::string> none = {in_base("missing"), in_base("empty")};
    // When no folder holds a plane file the first one listed is returned, even if it doesn't
    // exist. An empty list gives the current folder.
    EXPECT_EQ(choose_data_directory(machine, none), in_base("missing"));
    EXPECT_EQ(choose_data_directory(machine, {}), ".");
    fs::remove_all(base);
}

}  // namespace
}  // namespace velvetreel::display
