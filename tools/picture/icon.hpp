// The program's icons: a small drawn picture enlarged by whole pixels to an icon size, so each
// size keeps the hard edges it was drawn with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velvetreel::picture {

inline constexpr int largest_icon = 1024;

// A square picture, 8-bit RGBA row by row.
struct Icon {
    int size = 0;
    std::vector<std::uint8_t> rgba;
};

// Reads a square PNG of any colour type, at most largest_icon on a side. Throws PictureError
// naming `name`.
Icon decode_icon(std::span<const std::uint8_t> bytes, const std::string& name);
// Each pixel of `icon` as a block, to `size` x `size`; `size` must be a whole multiple of the
// icon's own size and at most largest_icon. Throws PictureError.
Icon enlarge_icon(const Icon& icon, int size);
// A PNG of the icon, 8-bit RGBA.
std::vector<std::uint8_t> encode_icon(const Icon& icon);

}  // namespace velvetreel::picture
