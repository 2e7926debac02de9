#include "display/picture.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "display/run_time_error.hpp"

namespace velvetreel::display {
namespace {

[[noreturn]] void fail(ErrorCode code, std::string detail) {
    throw RunTimeError{code, std::move(detail)};
}

// The checks an open for reading makes, in the order that decides which error is raised.
void check_readable(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path directory = path.parent_path();
    if (!directory.empty() && !std::filesystem::is_directory(directory, error))
        fail(ErrorCode::path_not_found,
             path.string() + " not found: there is no directory " + directory.string());
    const auto status = std::filesystem::status(path, error);
    // A directory we may not look into hides whether the file is there at all.
    if (error && error != std::errc::no_such_file_or_directory)
        fail(ErrorCode::bad_file_mode, "no permission to read " + path.string());
    if (!std::filesystem::exists(status))
        fail(ErrorCode::file_not_found, path.string() + " not found");
    if (!std::filesystem::is_regular_file(status))
        fail(ErrorCode::bad_file_mode, path.string() + " is not a file");
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void load_plane_file(Screen& screen, const std::filesystem::path& path) {
    check_readable(path);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "rb"));
    if (!file) fail(ErrorCode::bad_file_mode, "no permission to read " + path.string());

    std::array<std::uint8_t, plane_file_header_bytes> header{};
    const std::size_t header_read = std::fread(header.data(), 1, header.size(), file.get());
    if (header_read < header.size())
        fail(ErrorCode::bad_file_mode, path.string() + " is shorter than its header says (" +
                                           std::to_string(header_read) + " of " +
                                           std::to_string(header.size()) + " header bytes)");
    // Kind byte, segment and offset (bytes 0-4) are read but take no part in the load.
    const std::size_t length = header[5] | (std::size_t{header[6]} << 8);

    // The data go straight to display memory in pieces; never more than L bytes are read.
    std::array<std::uint8_t, 4096> piece{};
    std::size_t stored = 0;
    while (stored < length) {
        const std::size_t wanted = std::min(piece.size(), length - stored);
        const std::size_t got = std::fread(piece.data(), 1, wanted, file.get());
        for (std::size_t i = 0; i < got; ++i)
            screen.store_byte(static_cast<std::uint32_t>(stored + i), piece[i]);
        stored += got;
        if (got < wanted) break;
    }
    file.reset();
    if (stored < length)
        fail(ErrorCode::bad_file_mode, path.string() + " is shorter than its header says (" +
                                           std::to_string(stored) + " of " +
                                           std::to_string(length) + " data bytes)");
}

std::filesystem::path choose_data_directory(std::span<const std::filesystem::path> directories) {
    for (const auto& directory : directories)
        for (const auto& plane : plane_files) {
            std::error_code error;
            if (std::filesystem::exists(directory / plane.name, error)) return directory;
        }
    return directories.empty() ? std::filesystem::path(".") : directories.front();
}

void load_scene_picture(Screen& screen, SpriteTable& sprites,
                        const std::filesystem::path& directory, const StepRunner& run_step) {
    for (int attribute = 0; attribute < 16; ++attribute)
        run_step([&] { screen.set_palette(attribute, 0); });
    for (const auto& plane : plane_files) {
        run_step([&] { screen.select_write_planes(plane.write_mask); });
        run_step([&] { load_plane_file(screen, directory / plane.name); });
    }
    run_step([&] { screen.select_write_planes(15); });
    for (int k = 0; k < sprite_count; ++k) {
        const auto sprite = static_cast<Sprite>(k);
        const SpriteInfo& cut = info(sprite);
        run_step(
            [&] { screen.grab_sprite(cut.x1, cut.y1, cut.x2, cut.y2, sprites.buffer(sprite)); });
        if (sprite == Sprite::banner) run_step([&] { screen.fill_box(55, 167, 257, 171, 0); });
    }
    run_step([&] { screen.fill_box(219, 73, 284, 111, 0); });
    run_step([&] { screen.fill_box(0, 0, 287, 52, 0); });
    for (int attribute = 0; attribute < 16; ++attribute)
        run_step([&] { screen.set_palette(attribute, attribute); });
}

}  // namespace velvetreel::display
