// The page's scene converter: a module of its own, which the page loads the first time a scene
// is opened, made of the picture tool's library compiled to WebAssembly. It checks a scene as
// `to-planes` does, naming each broken rule as it does, and makes its plane files. The
// browser's own decoder gives the PNG's pixels (libpng has no WebAssembly build here); the
// header's checks, the colours, the rules and the plane files are the tool's.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "picture_format.hpp"
#include "scene_rules.hpp"

namespace {

using namespace velvetreel;

// What the page writes: 0 the PNG's bytes, 1 its pixels as RGBA, 2-5 the four plane files.
std::array<std::vector<std::uint8_t>, 6> given;
std::vector<std::uint8_t> planes;  // the four plane files made, one after the other
std::string said;                  // what was wrong, a line each
char name_buffer[256];             // the file's name, for what is said

std::string file_name() {
    name_buffer[sizeof name_buffer - 1] = '\0';
    return name_buffer;
}

// The scene's rules checked; its plane files made when it keeps them all. The number of rules
// it breaks, each said as `to-planes` says it.
int checked(const picture::Picture& scene, const std::string& name) {
    said.clear();
    const auto broken = picture::broken_rules(scene);
    for (const picture::RuleBreak& rule : broken)
        said += name + ": " + picture::describe(rule) + '\n';
    if (!broken.empty()) return static_cast<int>(broken.size());
    planes.clear();
    for (int plane = 0; plane < 4; ++plane) {
        const auto file = picture::encode_plane_file(scene, plane);
        planes.insert(planes.end(), file.begin(), file.end());
    }
    return 0;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* velvetreel_scene_name_buffer() {
    return name_buffer;
}

// Room for `size` bytes of what the page gives (`which` as above).
EMSCRIPTEN_KEEPALIVE std::uint8_t* velvetreel_scene_buffer(int which, int size) {
    auto& buffer = given[static_cast<std::size_t>(which) % given.size()];
    buffer.assign(static_cast<std::size_t>(size > 0 ? size : 0), 0);
    return buffer.data();
}

// Whether the PNG's bytes can be a scene before its pixels are decoded: 0, or -1 with the
// reason.
EMSCRIPTEN_KEEPALIVE int velvetreel_scene_check_png() {
    try {
        picture::check_png_header(given[0], file_name());
    } catch (const picture::PictureError& error) {
        said = std::string(error.what()) + '\n';
        return -1;
    }
    return 0;
}

// The scene of the decoded PNG's pixels: the number of rules it breaks (0: its plane files are
// made), or -1 when it is no scene.
EMSCRIPTEN_KEEPALIVE int velvetreel_scene_from_pixels() {
    const std::vector<std::uint8_t>& rgba = given[1];
    std::vector<pc::Rgb> colours(rgba.size() / 4);
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
    try {
        return checked(picture::picture_of_colours(colours, file_name()), file_name());
    } catch (const picture::PictureError& error) {
        said = std::string(error.what()) + '\n';
        return -1;
    }
}

// The scene of the four plane files, named one a line in the name buffer in plane order, as
// velvetreel_scene_from_pixels answers.
EMSCRIPTEN_KEEPALIVE int velvetreel_scene_from_planes() {
    std::array<std::string, 4> names;
    std::string all = file_name();
    for (auto& name : names) {
        const auto end = all.find('\n');
        name = all.substr(0, end);
        all = end == std::string::npos ? std::string() : all.substr(end + 1);
    }
    try {
        const picture::Picture scene =
            picture::decode_plane_files({given[2], given[3], given[4], given[5]}, names);
        return checked(scene, names[0].substr(0, names[0].rfind('.')));
    } catch (const picture::PictureError& error) {
        said = std::string(error.what()) + '\n';
        return -1;
    }
}

EMSCRIPTEN_KEEPALIVE const char* velvetreel_scene_said() {
    return said.c_str();
}

// The plane files made: BLU, GRN, RED, INT, one after the other, each of
// velvetreel_scene_plane_bytes().
EMSCRIPTEN_KEEPALIVE const std::uint8_t* velvetreel_scene_planes() {
    return planes.data();
}
EMSCRIPTEN_KEEPALIVE int velvetreel_scene_plane_bytes() {
    return static_cast<int>(planes.size() / 4);
}

}  // extern "C"
