// The scene picture: four plane files stored straight into display memory, and the sixteen
// sprites cut from it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "display/scene_layout.hpp"
#include "display/screen.hpp"
#include "display/sprites.hpp"

namespace velvetreel::display {

// The most a plane file can hold: its header and 65,535 data bytes.
inline constexpr std::size_t largest_plane_file_bytes = plane_file_header_bytes + 0xFFFF;

// `directory` and `name` as one path for messages: "./TAMVOREL.BLU".
std::string plane_file_path(std::string_view directory, std::string_view name);

// Reads one plane file (from the machine's disk) and stores its data bytes from display offset 0
// through the plane write mask. Fails with 53 (no such file), 76 (no such directory) or 54 (not
// a readable regular file, or shorter than its header says: the bytes that were there are
// already stored).
void load_plane_file(Screen& screen, std::string_view directory, std::string_view name);

// Runs one step of the load; the caller's error handler decides what a failure leads to
// (the start-up sequence retries it).
using StepRunner = std::function<void(const std::function<void()>& step)>;

// The directory the plane files are read from: the first of `directories` that holds any of the
// four, else the first of them.
std::string choose_data_directory(pc::Machine& machine, std::span<const std::string> directories);

// Black palette, the four files through the write mask, the sixteen cuts, the sheet, banner and
// caption areas cleared, the palette restored.
void load_scene_picture(Screen& screen, SpriteTable& sprites, std::string_view directory,
                        const StepRunner& run_step);

}  // namespace velvetreel::display
