/*
 * Loads the scene from its plane files and cuts the sprites out of it. Checking and loading share
 * the same two stages: file_fault judges whether the file could be read, then
 * read_plane_file_bytes judges its contents against the header. The check returns the fault, while
 * the load throws it as a RunTimeError. load_scene_picture passes each display operation to the
 * caller's run_step, so the caller's handler sees a failure one step at a time.
 */
#include "display/picture.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace velvetreel::display {
namespace {

std::optional<PlaneFileFault> file_fault(const pc::FileContents& file) {
    switch (file.fault) {
        case pc::FileFault::none:
            break;
        case pc::FileFault::no_directory:
            return PlaneFileFault{ErrorCode::path_not_found, "its folder does not exist"};
        case pc::FileFault::not_found:
            return PlaneFileFault{ErrorCode::file_not_found, "not found"};
        case pc::FileFault::is_directory:
            return PlaneFileFault{ErrorCode::bad_file_mode, "it is a folder, not a file"};
        case pc::FileFault::not_regular:
            return PlaneFileFault{ErrorCode::bad_file_mode, "it is not a regular file"};
        case pc::FileFault::no_permission:
            return PlaneFileFault{ErrorCode::bad_file_mode, "no permission to read it"};
        case pc::FileFault::unreadable:
            return PlaneFileFault{ErrorCode::bad_file_mode,
                                  "it cannot be read (" + file.reason + ")"};
    }
    return std::nullopt;
}

pc::FileContents read_plane_file(pc::Machine& machine, std::string_view directory,
                                 std::string_view name) {
    return machine.read_file(directory, name, largest_plane_file_bytes);
}

}  // namespace

std::string plane_file_path(std::string_view directory, std::string_view name) {
    std::string path(directory.empty() ? "." : directory);
    if (path.back() != '/') path += '/';
    return path.append(name);
}

// The returned data is a view into `file`, so the caller must keep those bytes alive while using
// it. A short file still yields the bytes it has, along with the shortfall.
PlaneFileBytes read_plane_file_bytes(std::span<const std::uint8_t> file) {
    if (file.size() < plane_file_header_bytes)
        return {{},
                PlaneFileFault{ErrorCode::bad_file_mode,
                               "it is too short to hold its " +
                                   std::to_string(plane_file_header_bytes) + "-byte header"}};
    // Low byte first: 0x40 then 0x1F gives 64 + 7936 = 8000. Bytes beyond the declared count are
    // dropped below.
    const std::size_t declared = file[5] | (std::size_t{file[6]} << 8);
    const auto data = file.subspan(plane_file_header_bytes);
    if (data.size() >= declared) return {data.first(declared), std::nullopt};
    return {data,
            PlaneFileFault{ErrorCode::bad_file_mode,
                           "it is shorter than its header says (" + std::to_string(data.size()) +
                               " of " + std::to_string(declared) + " data bytes)"}};
}

std::optional<PlaneFileFault> plane_file_fault(pc::Machine& machine, std::string_view directory,
                                               std::string_view name) {
    const pc::FileContents file = read_plane_file(machine, directory, name);
    if (auto fault = file_fault(file)) return fault;
    // Just the shortfall, which owns its text, leaves here; the data view would dangle once `file`
    // is destroyed.
    return read_plane_file_bytes(file.bytes).shortfall;
}

void load_plane_file(Screen& screen, std::string_view directory, std::string_view name) {
    const pc::FileContents file = read_plane_file(screen.machine(), directory, name);
    if (auto fault = file_fault(file)) throw RunTimeError{fault->code, fault->words};
    const PlaneFileBytes plane = read_plane_file_bytes(file.bytes);
    for (std::size_t i = 0; i < plane.data.size(); ++i)
        screen.store_byte(static_cast<std::uint32_t>(i), plane.data[i]);
    // Thrown after the stores, so a short file's bytes are already on the display; running the
    // load again starts over from offset 0.
    if (plane.shortfall) throw RunTimeError{plane.shortfall->code, plane.shortfall->words};
}

std::string choose_data_directory(pc::Machine& machine, std::span<const std::string> directories) {
    for (const auto& directory : directories)
        for (const auto& plane : plane_files) {
            // Just the fault matters here, hence the limit of 0. A plane file that exists but
            // cannot be read still selects its directory, so the later load reports that fault
            // instead of passing over it.
            const auto fault = machine.read_file(directory, plane.name, 0).fault;
            if (fault != pc::FileFault::not_found && fault != pc::FileFault::no_directory)
                return directory;
        }
    return directories.empty() ? std::string(".") : directories.front();
}

void load_scene_picture(Screen& screen, SpriteTable& sprites, std::string_view directory,
                        const StepRunner& run_step) {
    // With every attribute at colour 0, the loading and cutting below stay invisible until the
    // last loop restores the palette.
    for (int attribute = 0; attribute < 16; ++attribute)
        run_step([&] { screen.set_palette(attribute, 0); });
    for (const auto& plane : plane_files) {
        // The mask must be set before the load, whose stores go through it. The steps capture
        // locals by reference, so run_step has to finish with each one before it returns.
        run_step([&] { screen.select_write_planes(plane.write_mask); });
        run_step([&] { load_plane_file(screen, directory, plane.name); });
    }
    // Without this the mask would stay at 8 from the last file, and the clears below would not
    // reach the other three planes.
    run_step([&] { screen.select_write_planes(15); });
    for (int k = 0; k < sprite_count; ++k) {
        const auto sprite = static_cast<Sprite>(k);
        const SpriteInfo& cut = info(sprite);
        run_step(
            [&] { screen.grab_sprite(cut.x1, cut.y1, cut.x2, cut.y2, sprites.buffer(sprite)); });
        // Cleared right after its own cut, before the sprites that follow are cut; the caption and
        // sheet areas wait until every cut is done.
        if (sprite == Sprite::banner) run_step([&] { fill(screen, banner_area, 0); });
    }
    run_step([&] { fill(screen, caption_area, 0); });
    run_step([&] { fill(screen, sprite_sheet_area, 0); });
    for (int attribute = 0; attribute < 16; ++attribute)
        run_step([&] { screen.set_palette(attribute, attribute); });
}

}  // namespace velvetreel::display
