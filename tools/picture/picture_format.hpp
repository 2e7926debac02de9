// The scene picture as files: the indexed PNG it is drawn in, the four plane files the program
// loads, and PNG previews under a chosen palette.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/colours.hpp"

namespace velvetreel::picture {

inline constexpr int width = 320;
inline constexpr int height = 200;
inline constexpr int attribute_count = 16;
inline constexpr int bytes_per_row = width / 8;
inline constexpr std::size_t plane_data_bytes = bytes_per_row * height;  // 8,000
inline constexpr std::size_t header_bytes = 7;
inline constexpr std::uint8_t kind_byte = 0xFD;
inline constexpr std::uint16_t display_segment = 0xA000;

// Plane file names, in plane order (plane k holds attribute bit k).
inline constexpr std::array<const char*, 4> plane_file_names = {"TAMVOREL.BLU", "TAMVOREL.GRN",
                                                                "TAMVOREL.RED", "TAMVOREL.INT"};

// A bad input file; what() is one line that names the file.
class PictureError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// 320 x 200 attributes 0-15, row by row.
struct Picture {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(width * height, 0);

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
    friend bool operator==(const Picture&, const Picture&) = default;
};

// An attribute -> colour number table, as the display's palette holds it.
using Palette = std::array<std::uint8_t, attribute_count>;
inline constexpr Palette default_palette = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Reads a 16-colour indexed PNG of 320 x 200, pixel value = attribute.
Picture read_png(const std::filesystem::path& file);
// Parses PNG bytes; `name` is what error messages call the file.
Picture decode_png(std::span<const std::uint8_t> bytes, const std::string& name);

// Writes an indexed PNG of any size whose pixel values index `colours` (at most 256).
void write_indexed_png(const std::filesystem::path& file, int png_width, int png_height,
                       std::span<const std::uint8_t> pixels, std::span<const pc::Rgb> colours);
// Writes the picture as the editable 16-colour PNG (colour table: the standard colours).
void write_png(const std::filesystem::path& file, const Picture& picture);

// One plane file: the header (kind 0xFD, segment A000h, offset 0, L = 8,000) and plane k's
// bytes, row y at y * 40, pixel x in bit 7 - x mod 8.
std::vector<std::uint8_t> encode_plane_file(const Picture& picture, int plane);
// The picture the four plane files make, as the program loads them: the first L data bytes of
// each are the plane's bytes (a short L leaves the rest 0; bytes past the picture are ignored).
// `names` are used in messages.
Picture decode_plane_files(const std::array<std::vector<std::uint8_t>, 4>& files,
                           const std::array<std::string, 4>& names);

void write_plane_files(const std::filesystem::path& directory, const Picture& picture);
Picture read_plane_files(const std::filesystem::path& directory);

// The picture as it looks under `palette`, each pixel a `scale` x `scale` block.
void write_preview_png(const std::filesystem::path& file, const Picture& picture,
                       const Palette& palette, int scale);

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& file);

}  // namespace velvetreel::picture
