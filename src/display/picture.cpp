#include "display/picture.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "display/run_time_error.hpp"

namespace velvetreel::display {
namespace {

[[noreturn]] void fail(ErrorCode code, std::string detail) {
    throw RunTimeError{code, std::move(detail)};
}

std::string shorter_than_header(const std::string& path, std::size_t present, std::size_t wanted,
                                const char* what) {
    return path + " is shorter than its header says (" + std::to_string(present) + " of " +
           std::to_string(wanted) + " " + what + ")";
}

}  // namespace

std::string plane_file_path(std::string_view directory, std::string_view name) {
    std::string path(directory.empty() ? "." : directory);
    if (path.back() != '/') path += '/';
    return path.append(name);
}

void load_plane_file(Screen& screen, std::string_view directory, std::string_view name) {
    const std::string path = plane_file_path(directory, name);
    const pc::FileContents file =
        screen.machine().read_file(directory, name, largest_plane_file_bytes);
    switch (file.fault) {
        case pc::FileFault::none:
            break;
        case pc::FileFault::no_directory:
            fail(ErrorCode::path_not_found,
                 path + " not found: there is no directory " + std::string(directory));
        case pc::FileFault::not_found:
            fail(ErrorCode::file_not_found, path + " not found");
        case pc::FileFault::is_directory:
        case pc::FileFault::not_regular:
            fail(ErrorCode::bad_file_mode, path + " is not a file");
        case pc::FileFault::no_permission:
            fail(ErrorCode::bad_file_mode, "no permission to read " + path);
        case pc::FileFault::unreadable:
            fail(ErrorCode::bad_file_mode, path + " cannot be read (" + file.reason + ")");
    }
    const std::span<const std::uint8_t> bytes = file.bytes;
    if (bytes.size() < plane_file_header_bytes)
        fail(ErrorCode::bad_file_mode,
             shorter_than_header(path, bytes.size(), plane_file_header_bytes, "header bytes"));
    // Kind byte, segment and offset (bytes 0-4) are read but take no part in the load.
    const std::size_t length = bytes[5] | (std::size_t{bytes[6]} << 8);
    const auto data = bytes.subspan(plane_file_header_bytes);
    const std::size_t stored = std::min(length, data.size());
    for (std::size_t i = 0; i < stored; ++i)
        screen.store_byte(static_cast<std::uint32_t>(i), data[i]);
    if (stored < length)
        fail(ErrorCode::bad_file_mode, shorter_than_header(path, stored, length, "data bytes"));
}

std::string choose_data_directory(pc::Machine& machine, std::span<const std::string> directories) {
    for (const auto& directory : directories)
        for (const auto& plane : plane_files) {
            const auto fault = machine.read_file(directory, plane.name, 0).fault;
            if (fault != pc::FileFault::not_found && fault != pc::FileFault::no_directory)
                return directory;
        }
    return directories.empty() ? std::string(".") : directories.front();
}

void load_scene_picture(Screen& screen, SpriteTable& sprites, std::string_view directory,
                        const StepRunner& run_step) {
    for (int attribute = 0; attribute < 16; ++attribute)
        run_step([&] { screen.set_palette(attribute, 0); });
    for (const auto& plane : plane_files) {
        run_step([&] { screen.select_write_planes(plane.write_mask); });
        run_step([&] { load_plane_file(screen, directory, plane.name); });
    }
    run_step([&] { screen.select_write_planes(15); });
    for (int k = 0; k < sprite_count; ++k) {
        const auto sprite = static_cast<Sprite>(k);
        const SpriteInfo& cut = info(sprite);
        run_step(
            [&] { screen.grab_sprite(cut.x1, cut.y1, cut.x2, cut.y2, sprites.buffer(sprite)); });
        if (sprite == Sprite::banner) run_step([&] { fill(screen, banner_area, 0); });
    }
    run_step([&] { fill(screen, caption_area, 0); });
    run_step([&] { fill(screen, sprite_sheet_area, 0); });
    for (int attribute = 0; attribute < 16; ++attribute)
        run_step([&] { screen.set_palette(attribute, attribute); });
}

}  // namespace velvetreel::display
