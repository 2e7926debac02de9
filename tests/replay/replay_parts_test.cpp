// The replays' own parts: the run table, where two shots differ, and the recording's digest,
// which must follow what a GIF shows and not how it is encoded.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "replay/recording_digest.hpp"
#include "replay/run_table.hpp"
#include "replay/text_difference.hpp"

namespace velvetreel::replay {
namespace {

namespace fs = std::filesystem;

// --- The run table ---------------------------------------------------------------------------

TEST(RunTable, SplitsWordsAndKeepsQuotedBlanks) {
    // The last text, as it would stand in a table, is "a\b\" \t. Inside quotes a backslash is kept
    // unless a t follows, and it does not guard the closing quote; outside quotes \t stays two
    // characters.
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"  --clock 21:30:00.00  ", {"--clock", "21:30:00.00"}},
        {"--keys \"wait:Enter 30:X\" -- 5", {"--keys", "wait:Enter 30:X", "--", "5"}},
        {"--keys=\"a b\"c", {"--keys=a bc"}},
        {"\"\" x", {"", "x"}},
        {"a\tb", {"a", "b"}},
        {"-- \"\\t5\"", {"--", "\t5"}},
        {"\"a\\b\\\" \\t", {"a\\b\\", "\\t"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_arguments(c.text), c.words) << c.text;
    EXPECT_THROW(split_arguments("--keys \"wait:Enter"), std::runtime_error);
}

TEST(RunTable, ReadsRunsAndSkipsCommentsAndBlankLines) {
    const auto runs = parse_run_table(
        "# a comment\n"
        "\n"
        "notice | --clock 21:30:00.00 | wait1 exit\n"
        "  speed-12 |--keys \"wait:Enter 3:Esc\" 12| 60 t5.5 final\n");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].name, "notice");
    EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"--clock", "21:30:00.00"}));
    EXPECT_EQ(runs[0].shots, (std::vector<std::string>{"wait1", "exit"}));
    EXPECT_EQ(runs[0].line, 3);
    EXPECT_EQ(runs[1].name, "speed-12");
    EXPECT_EQ(runs[1].arguments, (std::vector<std::string>{"--keys", "wait:Enter 3:Esc", "12"}));
    EXPECT_EQ(runs[1].shots, (std::vector<std::string>{"60", "t5.5", "final"}));
}

TEST(RunTable, NamesTheLineOfAMalformedRun) {
    struct Case {
        std::string table;
        std::string message;
    };
    // The single bar in the first table is both the first and the last one. A bar that ends the
    // line leaves no shots. An open quote does not hide the bar after it, because bars are found
    // before quotes are read.
    const Case cases[] = {
        {"a | b\n", "line 1: not NAME | ARGUMENTS | SHOTS"},
        {"\nShow | x | 1\n", "line 2: a run's name"},
        {" | x | 1\n", "line 1: a run's name"},
        {"a | x | 1\n# c\na | y | 2\n", "line 3: a second run named a"},
        {"a | x |\n", "line 1: run a has no shots"},
        {"a | x | ../up\n", "line 1: not a moment: ../up"},
        {"a | x | 30 30\n", "line 1: shot 30 is listed twice"},
        {"a | --keys \"x | 1\n", "line 1: a quote is not closed"},
    };
    for (const Case& c : cases) {
        try {
            parse_run_table(c.table);
            ADD_FAILURE() << "no error for " << c.table;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << error.what() << " for " << c.table;
        }
    }
}

// --- Where two shots differ ------------------------------------------------------------------

std::string graphics_shot_text(const std::vector<std::pair<int, int>>& marked, char mark) {
    // Unmarked pixels carry attribute 0, and the colour line follows as row 201. Marks are
    // zero-based x,y pairs used directly as indexes, so they must lie within 320 by 200.
    std::vector<std::string> rows(200, std::string(320, '0'));
    for (const auto& [x, y] : marked)
        rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = mark;
    std::string text;
    for (const std::string& row : rows)
        text += row + "\n";
    return text + "0123456789abcdef\n";
}

TEST(TextDifference, EqualTextsHaveNone) {
    const std::string shot = graphics_shot_text({}, '0');
    EXPECT_FALSE(first_difference(shot, shot));
    EXPECT_TRUE(is_graphics_shot(shot));
    EXPECT_FALSE(is_graphics_shot("one line\n"));
}

TEST(TextDifference, GivesTheFirstDifferingPixelAndCountsTheRest) {
    // Rows decide before columns: 146,111 comes first although 10,150 lies further left. Counted
    // from 1 it is row 112, column 147, and the two marks on row 151 bring the count to 3.
    const std::string expected = graphics_shot_text({{146, 111}, {10, 150}, {11, 150}}, 'e');
    const std::string actual = graphics_shot_text({}, '0');
    const auto difference = first_difference(expected, actual);
    ASSERT_TRUE(difference);
    EXPECT_EQ(difference->row, 112);
    EXPECT_EQ(difference->column, 147);
    EXPECT_EQ(difference->characters, 3);
    EXPECT_EQ(describe_difference(*difference, true),
              "row 112, column 147 (pixel 146,111): expected 'e', got '0'");
}

TEST(TextDifference, PlacesEveryKindOfDifference) {
    struct Case {
        std::string name, expected, actual;
        bool graphics;
        std::string described;
        long characters;
    };
    std::string other_colours = graphics_shot_text({}, '0');
    // The text ends in 16 colour characters and a line end, so the colour line begins at size - 17
    // and attribute 5 is at size - 12.
    other_colours[other_colours.size() - 12] = '7';  // attribute 5's colour
    // A missing or extra row counts its characters, so cd makes 2, but an empty one counts as 1.
    // In the last case the split lines are equal, and the result points at the last line as a
    // whole.
    const Case cases[] = {
        {"the colour line", graphics_shot_text({}, '0'), other_colours, true,
         "row 201, column 6 (the colour of attribute 5): expected '5', got '7'", 1},
        {"a text screen", "ab\ncd\n", "ab\nxd\n", false, "row 2, column 1: expected 'c', got 'x'",
         1},
        {"a shorter row", "abc\n", "ab\n", false,
         "row 1, column 3: expected 'c', got the end of the row", 1},
        {"a row too many", "ab\n", "ab\ncd\n", false, "row 2, column 1: expected no row, got 'c'",
         2},
        {"a missing empty row", "ab\n\n", "ab\n", false,
         "row 2, column 1: expected an empty row, got no row", 1},
        {"an unprintable character", "a\n", "\x01\n", false,
         "row 1, column 1: expected 'a', got '\\x01'", 1},
        {"only the last line end", "ab\n", "ab", false,
         "row 1, column 1: expected other line ends, got other line ends", 1},
    };
    for (const Case& c : cases) {
        const auto difference = first_difference(c.expected, c.actual);
        ASSERT_TRUE(difference) << c.name;
        EXPECT_EQ(describe_difference(*difference, c.graphics), c.described) << c.name;
        EXPECT_EQ(difference->characters, c.characters) << c.name;
    }
}

// --- The recording's digest ------------------------------------------------------------------

constexpr int width = 8;
constexpr int height = 6;
using Picture = std::array<int, width * height>;  // colour numbers 0-3, row by row

// Black, red, green, blue.
const GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Three pictures: a red field, a green square put on it, and the square moved.
std::vector<Picture> three_pictures() {
    Picture first{};
    first.fill(1);
    Picture second = first;
    Picture third = first;
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 2; ++x) {
            // The square is at x 1-2, y 1-2 in the second picture and at x 5-6, y 3-4 in the
            // third. Both start as copies of the plain field, so the old place is red again in the
            // third.
            second[static_cast<std::size_t>(y * width + x)] = 2;
            third[static_cast<std::size_t>((y + 2) * width + x + 4)] = 2;
        }
    third[0] = 3;
    return {first, second, third};
}
// Hundredths of a second, one for each of the three pictures: they start at 0.00, 0.10 and 0.30 s
// and last 0.60 s together.
constexpr int delays_cs[] = {10, 20, 30};

// One frame as an encoder may write it.
struct Frame {
    int left = 0, top = 0, w = width, h = height;
    std::vector<int> indices;  // w * h
    std::vector<int>
        colour_order;  // a local map: index i shows colour colour_order[i]; empty: global
    int transparent = NO_TRANSPARENT_COLOR;
    int disposal = DISPOSAL_UNSPECIFIED;
    int delay_cs = 0;
    bool interlaced = false;
};

// The part of a picture in a rectangle, in the colour order of a local map.
Frame frame_of(const Picture& picture, int left, int top, int w, int h,
               std::vector<int> colour_order = {}) {
    Frame frame{left, top, w, h, {}, colour_order};
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x) {
            int colour = picture[static_cast<std::size_t>(y * width + x)];
            int index = colour;
            // With the order 3,2,1,0 red, which is colour 1, stands at place 2 and is written as
            // index 2. Without a local map the loop does nothing and the colour number is itself
            // the global index.
            for (std::size_t i = 0; i < colour_order.size(); ++i)
                if (colour_order[i] == colour) index = static_cast<int>(i);
            frame.indices.push_back(index);
        }
    return frame;
}

// Writes in the order a GIF needs: the screen with the global map, then for each frame its
// graphics control, image descriptor and rows. The ASSERT macros return from the function they
// stand in, so it has to return void.
void write_gif(const fs::path& file, const std::vector<Frame>& frames) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(file.c_str(), false, &error);
    ASSERT_NE(gif, nullptr);
    // Graphics control extensions belong to GIF89a. The version goes out with the screen
    // descriptor, so it must be set before that is written.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = GifMakeMapObject(4, colours);
    ASSERT_EQ(EGifPutScreenDesc(gif, width, height, 2, 0, global), GIF_OK);
    for (const Frame& frame : frames) {
        GraphicsControlBlock control{frame.disposal, false, frame.delay_cs, frame.transparent};
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        ASSERT_EQ(
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension),
            GIF_OK);
        ColorMapObject* local = nullptr;
        if (!frame.colour_order.empty()) {
            GifColorType ordered[4] = {};
            for (std::size_t i = 0; i < frame.colour_order.size(); ++i)
                ordered[i] = colours[frame.colour_order[i]];
            local = GifMakeMapObject(4, ordered);
        }
        if (!local && gif->Image.ColorMap) {
            // giflib drops its copy of the frame before's local map here without freeing it.
            GifFreeMapObject(gif->Image.ColorMap);
            // Left set, the pointer would still refer to the freed map.
            gif->Image.ColorMap = nullptr;
        }
        ASSERT_EQ(
            EGifPutImageDesc(gif, frame.left, frame.top, frame.w, frame.h, frame.interlaced, local),
            GIF_OK);
        // giflib keeps its own copy of the map. For a frame without a local map this is null,
        // which GifFreeMapObject accepts.
        GifFreeMapObject(local);
        std::vector<int> rows;
        if (frame.interlaced) {
            // Interlaced rows go out in four passes: from 0 and from 4 in steps of 8, from 2 in
            // steps of 4, from 1 in steps of 2. A height of 6 gives 0, 4, 2, 1, 3, 5.
            for (int start : {0, 4, 2, 1})
                for (int y = start; y < frame.h; y += start == 0 || start == 4 ? 8 : start * 2)
                    rows.push_back(y);
        } else {
            for (int y = 0; y < frame.h; ++y)
                rows.push_back(y);
        }
        for (int y : rows) {
            // EGifPutLine wants writable bytes, so the int indices are copied. They are stored top
            // to bottom even for an interlaced frame; only the order of writing differs.
            std::vector<GifPixelType> line;
            for (int x = 0; x < frame.w; ++x)
                line.push_back(static_cast<GifPixelType>(
                    frame.indices[static_cast<std::size_t>(y * frame.w + x)]));
            ASSERT_EQ(EGifPutLine(gif, line.data(), frame.w), GIF_OK);
        }
    }
    GifFreeMapObject(global);
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
}

std::vector<std::string> digest_of(const std::string& name, const std::vector<Frame>& frames) {
    // Tests of this file run at once in separate processes, some with the same names.
    const fs::path file =
        fs::temp_directory_path() /
        ("velvetreel-replay-parts-" + std::to_string(::getpid()) + "-" + name + ".gif");
    write_gif(file, frames);
    std::vector<std::string> lines = describe(digest_recording(file));
    fs::remove(file);
    return lines;
}

// Every picture written whole, in the global map.
std::vector<Frame> whole_frames(const std::vector<Picture>& pictures) {
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        frames.push_back(frame_of(pictures[i], 0, 0, width, height));
        frames.back().delay_cs = delays_cs[i];
    }
    return frames;
}

TEST(RecordingDigest, ListsEachPictureWithItsTimes) {
    const auto lines = digest_of("whole", whole_frames(three_pictures()));
    ASSERT_EQ(lines.size(), 4u);
    const std::string header = "8x6, 3 pictures, 0.60 s, sha256 ";
    EXPECT_EQ(lines[0].substr(0, header.size()), header);
    EXPECT_EQ(lines[0].size(), header.size() + 64);
    // The start and length in seconds fill the first 10 characters, blanks included, and each
    // start is the sum of the delays before it. The 16 characters after them stand for the
    // picture.
    EXPECT_EQ(lines[1].substr(0, 10), "0.00 0.10 ");
    EXPECT_EQ(lines[2].substr(0, 10), "0.10 0.20 ");
    EXPECT_EQ(lines[3].substr(0, 10), "0.30 0.30 ");
    EXPECT_EQ(lines[3].size(), 10u + 16u);
}

TEST(RecordingDigest, IsTheSameHoweverTheSamePicturesAreEncoded) {
    const std::vector<Picture> pictures = three_pictures();
    const auto reference = digest_of("reference", whole_frames(pictures));

    // Changed rectangles only, with the unchanged pixels in them transparent, each in a local
    // map of its own order.
    std::vector<Frame> rectangles;
    // Red is index 2 in this map but 1 in the global one, and the next frame writes green as index
    // 0. A digest of indices instead of colours would differ here.
    rectangles.push_back(frame_of(pictures[0], 0, 0, width, height, {3, 2, 1, 0}));
    rectangles.back().delay_cs = 10;
    rectangles.push_back(frame_of(pictures[1], 1, 1, 2, 2, {2, 0, 1, 3}));
    rectangles.back().delay_cs = 20;
    // From the corner, 7 by 5 pixels just reach the blue pixel and both places of the square. This
    // frame has no local map, so its indices are global ones.
    Frame moved = frame_of(pictures[2], 0, 0, 7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const auto at = static_cast<std::size_t>(y * width + x);
            if (pictures[2][at] == pictures[1][at])
                moved.indices[static_cast<std::size_t>(y * 7 + x)] = 0;
        }
    // Index 0 is black in the global map, and the third picture has no black pixel, so making it
    // transparent hides none of the changed ones.
    moved.transparent = 0;
    moved.delay_cs = 30;
    rectangles.push_back(moved);
    EXPECT_EQ(digest_of("rectangles", rectangles), reference);

    // Interlaced, one delay split over two frames, and a frame of no delay that shows nothing
    // for any time before the frame that finishes its picture.
    std::vector<Frame> split = whole_frames(pictures);
    for (Frame& frame : split)
        frame.interlaced = true;
    // The second picture's 20 hundredths become 5 here and 15 in an equal frame after it; the two
    // must still count as one picture.
    split[1].delay_cs = 5;
    split.insert(split.begin() + 2, frame_of(pictures[1], 0, 0, width, height));
    split[2].delay_cs = 15;
    // The upper three rows of the third picture, drawn over the second, leave a red field with a
    // blue corner, which is none of the three pictures. Having no delay, it must not be listed.
    Frame half = frame_of(pictures[2], 0, 0, width, 3);
    half.delay_cs = 0;
    split.insert(split.begin() + 3, half);
    EXPECT_EQ(digest_of("split", split), reference);

    // The square drawn over the field for one frame and taken away again by its disposal.
    std::vector<Frame> disposed;
    disposed.push_back(frame_of(pictures[0], 0, 0, width, height));
    disposed.back().delay_cs = 10;
    disposed.push_back(frame_of(pictures[1], 1, 1, 2, 2));
    // Going back to what was there before restores the red field, so the third picture needs only
    // its corner and the new square. The corner's frame keeps a delay of 0 and makes no picture of
    // its own.
    disposed.back().disposal = DISPOSE_PREVIOUS;
    disposed.back().delay_cs = 20;
    disposed.push_back(frame_of(pictures[2], 0, 0, 1, 1));
    disposed.push_back(frame_of(pictures[2], 5, 3, 2, 2));
    disposed.back().delay_cs = 30;
    EXPECT_EQ(digest_of("disposed", disposed), reference);
}

TEST(RecordingDigest, ChangesWithAPixelADelayOrAClearedArea) {
    const std::vector<Picture> pictures = three_pictures();
    const auto reference = digest_of("reference", whole_frames(pictures));

    std::vector<Picture> one_pixel = pictures;
    // The last pixel, x 7 and y 5, turns black in the second picture alone, so only that picture's
    // line and the summary may change.
    one_pixel[1][47] = 0;
    const auto pixel = digest_of("pixel", whole_frames(one_pixel));
    EXPECT_NE(pixel[0], reference[0]);
    EXPECT_EQ(pixel[1], reference[1]);
    EXPECT_NE(pixel[2], reference[2]);
    EXPECT_EQ(pixel[3], reference[3]);

    std::vector<Frame> later = whole_frames(pictures);
    // One hundredth more lengthens the second picture and moves the third's start from 0.30 to
    // 0.31. The part from character 10 on depends on the picture alone and stays as it was.
    later[1].delay_cs = 21;
    const auto delay = digest_of("delay", later);
    EXPECT_NE(delay[0], reference[0]);
    EXPECT_EQ(delay[2], "0.10 0.21 " + reference[2].substr(10));
    EXPECT_EQ(delay[3], "0.31 0.30 " + reference[3].substr(10));

    // Disposed to the background, the square's place shows nothing, which is not black either.
    std::vector<Frame> cleared;
    cleared.push_back(frame_of(pictures[0], 0, 0, width, height));
    cleared.back().delay_cs = 10;
    cleared.push_back(frame_of(pictures[1], 1, 1, 2, 2));
    cleared.back().disposal = DISPOSE_BACKGROUND;
    cleared.back().delay_cs = 20;
    cleared.push_back(frame_of(pictures[2], 0, 0, 1, 1));
    cleared.back().delay_cs = 30;
    // The same pictures, but with the square's place painted black in the third. Times and blue
    // corner agree with the cleared recording, so the third lines can differ only because of that
    // place.
    std::vector<Picture> black_hole = {pictures[0], pictures[1], pictures[0]};
    black_hole[2][0] = 3;
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 2; ++x)
            black_hole[2][static_cast<std::size_t>(y * width + x)] = 0;
    const auto background = digest_of("background", cleared);
    const auto black = digest_of("black", whole_frames(black_hole));
    EXPECT_EQ(background[2], reference[2]);
    EXPECT_NE(background[3], black[3]);

    // A square alone, cleared or taken back: either way only what came after it shows.
    std::vector<Frame> alone(2);
    alone[0] = frame_of(pictures[1], 1, 1, 2, 2);
    alone[0].delay_cs = 10;
    alone[1] = frame_of(pictures[2], 0, 0, 1, 1);
    alone[1].delay_cs = 10;
    const auto kept = digest_of("kept", alone);
    alone[0].disposal = DISPOSE_BACKGROUND;
    const auto to_background = digest_of("to-background", alone);
    alone[0].disposal = DISPOSE_PREVIOUS;
    const auto to_previous = digest_of("to-previous", alone);
    EXPECT_EQ(to_background, to_previous);
    EXPECT_NE(to_background[2], kept[2]);
}

TEST(RecordingDigest, RefusesWhatIsNotAWholeGif) {
    const fs::path file = fs::temp_directory_path() /
                          ("velvetreel-replay-parts-" + std::to_string(::getpid()) + "-cut.gif");
    write_gif(file, whole_frames(three_pictures()));
    // Half the length cuts off the GIF's end mark, so the reader runs out of data.
    fs::resize_file(file, fs::file_size(file) / 2);
    EXPECT_THROW(digest_recording(file), std::runtime_error);
    fs::remove(file);
    EXPECT_THROW(digest_recording(file), std::runtime_error);
}

}  // namespace
}  // namespace velvetreel::replay
