// The scene picture: four plane files stored straight into display memory, and the sixteen
// sprites cut from it.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "display/screen.hpp"
#include "display/sprites.hpp"

namespace velvetreel::display {

// Plane file format (words least significant byte first):
//
//   offset  size  field
//   0       1     kind byte, 0xFD as saved; not examined
//   1       2     segment saved from (A000h); not used
//   3       2     offset saved from; not used (the load always stores from offset 0)
//   5       2     L, the number of data bytes that follow
//   7       L     the plane's bytes; data byte i goes to byte i of the plane
inline constexpr std::size_t plane_file_header_bytes = 7;

struct PlaneFile {
    std::string_view name;
    int write_mask;
};
// clang-format off
inline constexpr std::array<PlaneFile, 4> plane_files = {{
    {"TAMVOREL.BLU", 1},
    {"TAMVOREL.GRN", 2},
    {"TAMVOREL.RED", 4},
    {"TAMVOREL.INT", 8},
}};
// clang-format on

// Reads one plane file and stores its data bytes from display offset 0 through the plane write
// mask. Fails with 53 (no such file), 76 (no such directory) or 54 (not a readable regular file,
// or shorter than its header says: the bytes that were there are already stored).
void load_plane_file(Screen& screen, const std::filesystem::path& path);

// Runs one step of the load; the caller's error handler decides what a failure leads to
// (the start-up sequence retries it).
using StepRunner = std::function<void(const std::function<void()>& step)>;

// The directory the plane files are read from: the first of `directories` that holds any of the
// four, else the first of them.
std::filesystem::path choose_data_directory(std::span<const std::filesystem::path> directories);

// Black palette, the four files through the write mask, the sixteen cuts, the sheet, banner and
// caption areas cleared, the palette restored.
void load_scene_picture(Screen& screen, SpriteTable& sprites,
                        const std::filesystem::path& directory, const StepRunner& run_step);

}  // namespace velvetreel::display
