// velvetreel-picture: converts the scene between its editable PNG and the four plane files, and
// draws the sheet, the blank template and the previews.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "icon.hpp"
#include "picture_format.hpp"
#include "scene_places.hpp"

namespace {

using namespace velvetreel::picture;

constexpr const char* usage_text =
    "Usage: velvetreel-picture COMMAND ARGUMENTS\n"
    "\n"
    "The scene is a 320 x 200 indexed PNG with at most 16 colours: the pixel value is the\n"
    "attribute 0-15 (bit 0 blue, 1 green, 2 red, 3 intensity), whatever colours the PNG's own\n"
    "colour table shows.\n"
    "\n"
    "Commands:\n"
    "  to-planes SCENE.png DIR   write TAMVOREL.BLU/.GRN/.RED/.INT into DIR\n"
    "                            (header kind 0xFD, segment A000h, offset 0, 8,000 data bytes)\n"
    "  to-png DIR SCENE.png      read the four plane files in DIR back into an indexed PNG\n"
    "  sheet SCENE.png OUT.png   the scene at four times the size with every sprite rectangle,\n"
    "                            put place, the flame box, the star band and the strip the\n"
    "                            closing titles clear (carve) outlined and named\n"
    "  template OUT.png          a black 320 x 200 16-colour PNG with every place outlined, to\n"
    "                            paint a new scene on\n"
    "  previews SCENE.png DIR    twice-size previews in DIR: scene-default.png, "
    "scene-flicker-a.png\n"
    "                            (attribute 13 yellow, 5 light grey), scene-flicker-b.png\n"
    "                            (13 light grey, 5 yellow), scene-dark-room.png (the palette once\n"
    "                            the candle is out) and caption-on-black.png\n"
    "  icon SOURCE.png SIZE OUT.png\n"
    "                            the square drawing SOURCE enlarged by whole pixels to SIZE x "
    "SIZE\n"
    "                            (a whole multiple of its own size), as an RGBA PNG\n"
    "  --help                    this text\n"
    "\n"
    "Exit status 0 on success, 1 on a bad input (with one line naming the file), 2 on bad usage.\n";

int usage_error(const char* message) {
    std::fprintf(stderr, "velvetreel-picture: %s (see --help)\n", message);
    return 2;
}

void write_previews(const Picture& scene, const std::filesystem::path& directory) {
    write_preview_png(directory / "scene-default.png", scene, default_palette, 2);
    write_preview_png(directory / "scene-flicker-a.png", scene, flicker_palette_a, 2);
    write_preview_png(directory / "scene-flicker-b.png", scene, flicker_palette_b, 2);
    write_preview_png(directory / "scene-dark-room.png", scene, dark_room_palette, 2);
    // The caption as the title card shows it: alone on black, at (132, 81).
    Picture card;
    for (int y = 73; y <= 111; ++y)
        for (int x = 219; x <= 284; ++x)
            card.at(x - 219 + 132, y - 73 + 81) = scene.at(x, y);
    write_preview_png(directory / "caption-on-black.png", card, default_palette, 2);
}

// The icon of `size` pixels from the drawing `source`; the file is removed when it cannot be
// written whole.
void write_icon(const std::string& source, const std::string& size_text, const std::string& out) {
    char* end = nullptr;
    const long size = std::strtol(size_text.c_str(), &end, 10);
    if (size_text.empty() || *end != '\0' || size < 1 || size > largest_icon)
        throw PictureError("the icon size must be a number of pixels from 1 to " +
                           std::to_string(largest_icon) + ", not " + size_text);
    const auto png = encode_icon(
        enlarge_icon(decode_icon(read_file_bytes(source), source), static_cast<int>(size)));
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    file.close();
    if (!file) {
        std::error_code ignored;
        std::filesystem::remove(out, ignored);
        throw PictureError(out + ": cannot be written");
    }
}

// The directory a command writes into, made when it is not there yet.
const std::string& output_directory(const std::string& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) throw PictureError(directory + ": cannot be made (" + error.message() + ")");
    return directory;
}

int run(const std::vector<std::string>& args) {
    if (args.empty()) return usage_error("no command given");
    const std::string& command = args[0];
    auto need = [&](std::size_t count) { return args.size() == count + 1; };
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (command == "to-planes" && need(2)) {
        write_plane_files(output_directory(args[2]), read_png(args[1]));
    } else if (command == "to-png" && need(2)) {
        write_png(args[2], read_plane_files(args[1]));
    } else if (command == "sheet" && need(2)) {
        write_sheet_png(args[2], read_png(args[1]), 4);
    } else if (command == "template" && need(1)) {
        write_png(args[1], blank_template());
    } else if (command == "icon" && need(3)) {
        write_icon(args[1], args[2], args[3]);
    } else if (command == "previews" && need(2)) {
        write_previews(read_png(args[1]), output_directory(args[2]));
    } else {
        return usage_error(("unknown command or wrong number of arguments: " + command).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const PictureError& error) {
        std::fprintf(stderr, "velvetreel-picture: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velvetreel-picture: %s\n", error.what());
        return 1;
    }
}
