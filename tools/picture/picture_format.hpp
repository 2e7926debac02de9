// The scene picture as files: the PNG it is painted in, the four plane files the program loads,
// and PNG previews under a chosen palette. Encoders return the file's bytes; output_files.hpp
// puts them on disk.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/scene_layout.hpp"
#include "pc/colours.hpp"
#include "pc/video.hpp"

namespace velvetreel::picture {

inline constexpr int width = pc::screen_width;
inline constexpr int height = pc::screen_height;
inline constexpr int attribute_count = pc::colour_count;
inline constexpr std::size_t plane_data_bytes = pc::shown_page_bytes;  // 8,000

// A bad input or output file; what() is one line that names the file.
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

// "#55FFFF".
std::string colour_name(const pc::Rgb& colour);
// "(12, 3)".
std::string position_name(int x, int y);

// What a PNG's header says, from its bytes; nullopt when they hold no header.
struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
};
std::optional<PngHeader> read_png_header(std::span<const std::uint8_t> bytes);
// What the bytes of a scene's PNG must be before its pixels are looked at: a PNG, of indexed
// colour, 320 x 200. Throws PictureError naming `name`.
void check_png_header(std::span<const std::uint8_t> bytes, const std::string& name);
// The picture of a 320 x 200 PNG's pixel colours, row by row, as a decoder other than libpng
// gives them (the browser's, in the page): each is one of the sixteen standard colours, whose
// number is the attribute.
Picture picture_of_colours(std::span<const pc::Rgb> colours, const std::string& name);
// "NAME: pixel (x, y) is #RRGGBB, which is none of the 16 standard colours".
PictureError not_a_standard_colour(const std::string& name, int x, int y, const pc::Rgb& colour);

// Reads a 320 x 200 indexed PNG: each pixel's colour, looked up in the PNG's own palette in
// whatever order that lists its colours, is one of the sixteen standard colours, and the
// attribute is that colour's number.
Picture read_png(const std::filesystem::path& file);
// Parses PNG bytes; `name` is what error messages call the file.
Picture decode_png(std::span<const std::uint8_t> bytes, const std::string& name);

// An indexed PNG of any size whose pixel values index `colours` (at most 256).
std::vector<std::uint8_t> encode_indexed_png(int png_width, int png_height,
                                             std::span<const std::uint8_t> pixels,
                                             std::span<const pc::Rgb> colours);
// The picture as the editable 16-colour PNG: palette entry k is standard colour k.
std::vector<std::uint8_t> encode_png(const Picture& picture);
// The picture as it looks under `palette`, each pixel a `scale` x `scale` block.
std::vector<std::uint8_t> encode_preview_png(const Picture& picture,
                                             const display::Palette& palette, int scale);

// One plane file: the header (kind 0xFD, segment A000h, offset 0, L = 8,000) and plane k's
// bytes, row y at y * 40, pixel x in bit 7 - x mod 8.
std::vector<std::uint8_t> encode_plane_file(const Picture& picture, int plane);
// The picture the four plane files make, as the program loads them: the first L data bytes of
// each are the plane's bytes (a short L leaves the rest 0; bytes past the picture are ignored).
// `names` are used in messages.
Picture decode_plane_files(const std::array<std::vector<std::uint8_t>, 4>& files,
                           const std::array<std::string, 4>& names);

// The plane files `directory` holds, in plane order: each name matched exactly, else without
// regard to case, as the program finds them; a name not there is given as it is spelled.
std::array<std::filesystem::path, 4> plane_file_paths(const std::filesystem::path& directory);
Picture read_plane_files(const std::filesystem::path& directory);

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& file);

}  // namespace velvetreel::picture
