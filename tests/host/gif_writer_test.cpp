// The GIF encoder read back by giflib, a decoder of its own: pictures that fill the dictionary
// many times over, runs far longer than any string, single pixels; and a whole recording's
// frames: one global palette, tight rectangles, transparency only where nothing changed.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "host/capture/gif_writer.hpp"
#include "support/headless_run.hpp"
#include "support/picture_files.hpp"

namespace velvetreel::testing {
namespace {

struct FileSink final : host::ByteSink {
    explicit FileSink(const std::filesystem::path& file) : stream(file, std::ios::binary) {}
    void write(const std::uint8_t* bytes, std::size_t count) override {
        stream.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    }
    std::ofstream stream;
};

struct Picture {
    const char* name;
    int width, height;
    std::vector<std::uint8_t> pixels;
};

// Runs of random colours and random lengths up to `longest`.
Picture random_runs(const char* name, int width, int height, int longest, unsigned seed) {
    std::mt19937 random(seed);
    Picture picture{name, width, height, {}};
    const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    while (picture.pixels.size() < size) {
        const auto colour = static_cast<std::uint8_t>(random() % 16);
        const auto length = std::min<std::size_t>(1 + random() % static_cast<unsigned>(longest),
                                                  size - picture.pixels.size());
        picture.pixels.insert(picture.pixels.end(), length, colour);
    }
    return picture;
}

TEST(GifWriter, WhatItWritesGiflibReadsBackPixelForPixel) {
    std::vector<Picture> pictures = {
        {"one pixel", 1, 1, {9}},
        {"one colour, a run of 1.9 million", 1600, 1200, std::vector<std::uint8_t>(1'920'000, 14)},
        random_runs("noise: the dictionary fills and clears again and again", 640, 480, 1, 1),
        random_runs("short runs", 1000, 700, 6, 2),
        random_runs("runs longer than the dictionary's strings", 1600, 1200, 20'000, 3),
    };
    // Two colours alternating in runs that grow: each run continues a chain part way.
    Picture growing{"growing runs of two colours", 1024, 512, {}};
    for (std::size_t length = 1; growing.pixels.size() < 1024u * 512u; ++length)
        growing.pixels.insert(growing.pixels.end(),
                              std::min(length, 1024u * 512u - growing.pixels.size()),
                              static_cast<std::uint8_t>(length % 2 ? 3 : 12));
    pictures.push_back(std::move(growing));

    const auto dir = fresh_directory("gif-writer");
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const auto file = dir / "picture.gif";
        {
            FileSink sink(file);
            host::GifWriter::write_header(sink, picture.width, picture.height);
            host::GifWriter::begin_frame(sink, {0, 0, picture.width, picture.height}, 100,
                                         std::nullopt);
            host::LzwEncoder lzw;
            lzw.begin(sink);
            // Fed in runs, as the recorder does, broken at random places.
            std::mt19937 random(7);
            for (std::size_t i = 0; i < picture.pixels.size();) {
                std::size_t end = i + 1;
                while (end < picture.pixels.size() && picture.pixels[end] == picture.pixels[i] &&
                       random() % 64 != 0)
                    ++end;
                lzw.put_run(picture.pixels[i], static_cast<int>(end - i));
                i = end;
            }
            lzw.end();
            host::GifWriter::write_trailer(sink);
        }
        const auto gif = read_gif(file);
        ASSERT_EQ(gif.frames.size(), 1u);
        EXPECT_EQ(gif.width, picture.width);
        EXPECT_EQ(gif.height, picture.height);
        EXPECT_EQ(gif.delays[0], 100);
        EXPECT_TRUE(gif.frames[0] == picture.pixels) << "the pixels differ";
    }
}

// A run through the scene's changes: every frame of the file, as stored, against the pictures
// the viewer sees before and after it.
TEST(GifRecording, EachFrameIsTheTightRectangleOfWhatChangedOverOneGlobalPalette) {
    const auto dir = fresh_directory("gif-frames");
    const auto result = run_headless({"--data", project_data_directory().string(), "--keys",
                                      "wait:Enter 20:X 40:Z 60:?", "--max-frames", "90", "--record",
                                      (dir / "run.gif").string()});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto gif = read_gif(dir / "run.gif");
    ASSERT_GE(gif.frames.size(), 10u);
    ASSERT_EQ(gif.global_palette.size(), 16u);
    std::size_t transparent_pixels = 0, unchanged_pixels = 0;
    for (std::size_t i = 0; i < gif.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const auto& frame = gif.frame_info[i];
        EXPECT_FALSE(frame.local_palette);
        EXPECT_EQ(frame.disposal, 1) << "each frame left in place for the next";
        if (i == 0) {
            EXPECT_EQ(frame.width * frame.height, gif.width * gif.height);
            continue;
        }
        const auto& before = gif.frames[i - 1];
        const auto& after = gif.frames[i];
        int left = gif.width, right = -1, top = gif.height, bottom = -1;
        for (int y = 0; y < gif.height; ++y)
            for (int x = 0; x < gif.width; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * gif.width + x;
                if (before[at] == after[at]) continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        if (right < 0) {
            // A frame that changes nothing holds a wait longer than one delay allows.
            EXPECT_EQ(frame.width * frame.height, 1);
            continue;
        }
        EXPECT_EQ(frame.left, left);
        EXPECT_EQ(frame.top, top);
        EXPECT_EQ(frame.width, right - left + 1);
        EXPECT_EQ(frame.height, bottom - top + 1);
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const std::uint8_t stored =
                    frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
                const std::size_t at =
                    static_cast<std::size_t>(frame.top + y) * gif.width + frame.left + x;
                const bool stays = before[at] == after[at];
                if (!stays) {
                    ASSERT_NE(stored, frame.transparent) << "a change left transparent";
                }
                unchanged_pixels += stays;
                transparent_pixels += stays && stored == frame.transparent;
            }
    }
    // Where a pixel stays, transparent is the rule; its own colour only where that makes a
    // run longer.
    EXPECT_GT(transparent_pixels, unchanged_pixels / 2)
        << transparent_pixels << " of " << unchanged_pixels;
}

}  // namespace
}  // namespace velvetreel::testing
