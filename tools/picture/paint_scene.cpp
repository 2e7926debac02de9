// velvetreel-paint-scene: draws the scene, a guitarist by candlelight under a starry window, into
// the indexed PNG data/scene.png, with the sprite sheet in its top-left corner. Its parts are in
// painter/: the canvas, the room, the performer, and the sheet that puts them together and
// checks them. It refuses to write a scene that breaks one of the rules.
#include <cstdio>
#include <string>

#include "output_files.hpp"
#include "painter/sheet.hpp"
#include "picture_format.hpp"

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "data/scene.png";
    const velvetreel::painter::PaintedScene painted = velvetreel::painter::paint_scene();
    for (const std::string& broken : painted.broken)
        std::fprintf(stderr, "paint-scene: %s\n", broken.c_str());
    if (!painted.broken.empty()) {
        std::fprintf(stderr, "paint-scene: %zu rule(s) broken, %s not written\n",
                     painted.broken.size(), out.c_str());
        return 1;
    }
    try {
        velvetreel::picture::write_whole_file(out,
                                              velvetreel::picture::encode_png(painted.picture));
    } catch (const velvetreel::picture::PictureError& error) {
        std::fprintf(stderr, "paint-scene: %s\n", error.what());
        return 1;
    }
    std::printf("%d stars in the twinkle band\n", painted.stars_in_band);
    std::printf("wrote %s\n", out.c_str());
    return 0;
}
