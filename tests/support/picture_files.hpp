// Reading back the PNG and GIF files the program writes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "pc/colours.hpp"

namespace velvetreel::testing {

struct PngPicture {
    int width = 0;
    int height = 0;
    bool palette_image = false;
    int bit_depth = 0;
    std::vector<pc::Rgb> palette;
    std::vector<std::uint8_t> pixels;  // palette indices, width * height
    std::vector<pc::Rgb> rgb;          // of an 8-bit RGB picture, width * height
    // pHYs: pixels per unit in x and y, when the file has one.
    std::optional<std::array<std::uint32_t, 2>> pixels_per_unit;

    std::uint8_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Throws std::runtime_error when the file is not a readable PNG.
PngPicture read_png(const std::filesystem::path& file);

struct GifAnimation {
    int width = 0;
    int height = 0;
    std::vector<pc::Rgb> global_palette;
    // Every frame as the viewer sees it (each drawn over the ones before, its transparent pixels
    // leaving what was there), as palette indices.
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<int> delays;  // hundredths of a second
    // Each frame as the file stores it.
    struct Frame {
        int left = 0, top = 0, width = 0, height = 0;
        int transparent = -1;  // the transparent index, or -1
        bool local_palette = false;
        int disposal = -1;  // giflib's DisposalMode, -1 without a graphic control block
        std::vector<std::uint8_t> pixels;  // width * height, as stored
    };
    std::vector<Frame> frame_info;
};

// Throws std::runtime_error when the file is not a readable GIF.
GifAnimation read_gif(const std::filesystem::path& file);

}  // namespace velvetreel::testing
