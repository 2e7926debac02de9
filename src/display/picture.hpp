// The scene picture: four plane files stored straight into display memory, and the sixteen
// sprites cut from it.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "display/run_time_error.hpp"
#include "display/scene_layout.hpp"
#include "display/screen.hpp"
#include "display/sprites.hpp"

namespace velvetreel::display {

// The most a plane file can hold: its header and 65,535 data bytes.
inline constexpr std::size_t largest_plane_file_bytes = plane_file_header_bytes + 0xFFFF;

// `directory` and `name` as one path for messages: "./TAMVOREL.BLU".
std::string plane_file_path(std::string_view directory, std::string_view name);

// What keeps a plane file from loading whole: the error the load fails with, and what is wrong
// in plain words, as the file-error screen says it ("not found", "no permission to read it",
// "it is shorter than its header says (100 of 8000 data bytes)").
struct PlaneFileFault {
    ErrorCode code;
    std::string words;
};

// A plane file's bytes as its header reads them: bytes 5-6 are the number of data bytes after
// the 7-byte header; the kind byte, segment and offset (bytes 0-4) take no part.
struct PlaneFileBytes {
    std::span<const std::uint8_t> data;       // the data bytes there are, at most those declared
    std::optional<PlaneFileFault> shortfall;  // when fewer are there than the header says
};
PlaneFileBytes read_plane_file_bytes(std::span<const std::uint8_t> file);

// What is wrong with one plane file on the machine's disk; nothing when it loads whole.
std::optional<PlaneFileFault> plane_file_fault(pc::Machine& machine, std::string_view directory,
                                               std::string_view name);

// Reads one plane file (from the machine's disk) and stores its data bytes from display offset 0
// through the plane write mask. Fails with 53 (no such file), 76 (no such directory) or 54 (not
// a readable regular file, or shorter than its header says: the bytes that were there are
// already stored), the fault's words as the error's detail.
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
