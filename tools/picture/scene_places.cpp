/*
 * Draws a scene picture enlarged with its places outlined and named, and makes an empty template
 * with the same outlines. Both take their places from scene_places, whose order decides which
 * outline wins where two cross, since later ones are drawn over earlier ones. The sheet is built
 * on a Canvas of palette indices, with values past the picture's own attributes for outlines and
 * shadows, and the colours are attached when the PNG is written. The template needs no Canvas and
 * puts its outlines straight into a Picture.
 */
#include "scene_places.hpp"

#include <string>

#include "display/sprites.hpp"
#include "pc/font.hpp"

namespace velvetreel::picture {
namespace {

// Palette indices that follow the picture's attributes 0 to 15. They fit only while
// write_sheet_png appends its extra colours in this same order after 16 standard ones.
constexpr std::uint8_t outline_sheet = 16;
constexpr std::uint8_t outline_scene = 17;
constexpr std::uint8_t outline_put = 18;
constexpr std::uint8_t outline_area = 19;
constexpr std::uint8_t label_shadow = 20;

// With no default case a compiler can warn when a new kind is left out; show_area leaves the
// switch and takes the final return.
std::uint8_t outline_colour(Place::Kind kind) {
    switch (kind) {
        case Place::Kind::sheet_sprite:
            return outline_sheet;
        case Place::Kind::scene_sprite:
            return outline_scene;
        case Place::Kind::put_place:
            return outline_put;
        case Place::Kind::show_area:
            break;
    }
    return outline_area;
}

class Canvas {
  public:
    Canvas(int w, int h) : width_(w), height_(h), pixels_(static_cast<std::size_t>(w * h), 0) {}
    // Drops what falls off the canvas, so outlines and labels may hang over an edge: a place that
    // starts at column 0 has its left outline at -1.
    void set(int x, int y, std::uint8_t value) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            pixels_[static_cast<std::size_t>(y * width_ + x)] = value;
    }
    void outline(int x1, int y1, int x2, int y2, std::uint8_t value) {
        for (int x = x1; x <= x2; ++x)
            set(x, y1, value), set(x, y2, value);
        for (int y = y1; y <= y2; ++y)
            set(x1, y, value), set(x2, y, value);
    }
    // Text in the 8 x 8 font with a one-pixel shadow so it reads on any picture.
    void text(int x, int y, std::string_view s, std::uint8_t value) {
        // The first pass lays the shadow of the whole string and the second the letters, so a
        // letter's pixel wins wherever the two meet.
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < s.size(); ++i) {
                const auto& glyph = pc::glyph(static_cast<std::uint8_t>(s[i]));
                for (int row = 0; row < 8; ++row)
                    for (int bit = 0; bit < 8; ++bit)
                        if (glyph[static_cast<std::size_t>(row)] & (0x80 >> bit)) {
                            int px = x + static_cast<int>(i) * 8 + bit, py = y + row;
                            if (pass == 0)
                                set(px + 1, py + 1, label_shadow);
                            else
                                set(px, py, value);
                        }
            }
    }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace

std::vector<Place> scene_places() {
    std::vector<Place> places;
    for (const auto& sprite : display::sprite_table) {
        // The kind hangs on these two exact names; a sprite with another name is coloured as part
        // of the sheet.
        bool in_scene = sprite.name == "banner" || sprite.name == "caption";
        places.push_back({sprite.name, sprite.x1, sprite.y1, sprite.x2, sprite.y2,
                          in_scene ? Place::Kind::scene_sprite : Place::Kind::sheet_sprite});
    }
    // clang-format off
    places.push_back({"eyes",           83,  77,  93,  83, Place::Kind::put_place});
    // Both corners belong to the place, so the mouth is 98 - 82 + 1 = 17 pixels wide and 6 high.
    // These are fixed numbers, not read from the sprite table, and have to follow by hand if a put
    // position moves.
    places.push_back({"mouth",          82,  84,  98,  89, Place::Kind::put_place});
    places.push_back({"hands",          79,  90, 115, 107, Place::Kind::put_place});
    places.push_back({"foot",          109, 119, 130, 132, Place::Kind::put_place});
    places.push_back({"closing figure", 69, 102, 122, 137, Place::Kind::put_place});
    places.push_back({"flame box",     146,  71, 170,  79, Place::Kind::show_area});
    places.push_back({"carve",          69,  77, 112, 101, Place::Kind::show_area});
    places.push_back({"star band",     115,  78, 315, 114, Place::Kind::show_area});
    // clang-format on
    return places;
}

void write_sheet_png(const std::filesystem::path& file, const Picture& picture, int scale) {
    Canvas canvas(width * scale, height * scale);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            canvas.set(x, y, picture.at(x / scale, y / scale));
    auto places = scene_places();
    // The outline runs just outside the enlarged pixels and hides none of the place: at scale 2
    // the eyes' columns 83 to 93 fill 166 to 187, and the outline takes 165 and 188.
    for (const auto& place : places)
        canvas.outline(place.x1 * scale - 1, place.y1 * scale - 1, place.x2 * scale + scale,
                       place.y2 * scale + scale, outline_colour(place.kind));
    // Names go on after all the outlines so that no outline cuts through one.
    for (const auto& place : places) {
        int text_width = static_cast<int>(place.name.size()) * 8;
        if (place.kind == Place::Kind::put_place)
            canvas.text(place.x1 * scale - text_width - 3, place.y1 * scale + 1, place.name,
                        outline_put);
        else if (place.name == "carve")
            canvas.text(place.x1 * scale - text_width - 3, (place.y2 - 4) * scale, place.name,
                        outline_colour(place.kind));
        else if (place.name == "star band" || place.name == "banner")
            canvas.text(place.x1 * scale + 2, place.y2 * scale + scale + 2, place.name,
                        outline_colour(place.kind));
        else
            canvas.text(place.x1 * scale, place.y1 * scale - 10, place.name,
                        outline_colour(place.kind));
    }
    // The order of the pushes gives each colour its index, the first being 16, so it must match
    // the constants at the top.
    std::vector<pc::Rgb> colours(pc::standard_colours.begin(), pc::standard_colours.end());
    colours.push_back({255, 215, 96});   // sheet sprites
    colours.push_back({255, 128, 255});  // banner and caption
    colours.push_back({96, 255, 160});   // put places
    colours.push_back({96, 160, 255});   // flame box, star band
    colours.push_back({0, 0, 0});        // label shadow
    write_indexed_png(file, canvas.width(), canvas.height(), canvas.pixels(), colours);
}

Picture blank_template() {
    Picture picture;
    auto set = [&](int x, int y, std::uint8_t a) {
        if (x >= 0 && y >= 0 && x < width && y < height) picture.at(x, y) = a;
    };
    // Here the outline lies on the place's own border pixels, not around them as on the sheet, so
    // what is painted inside the line and on it is what belongs to the place.
    for (const auto& place : scene_places()) {
        std::uint8_t attribute = place.kind == Place::Kind::sheet_sprite   ? 8
                                 : place.kind == Place::Kind::scene_sprite ? 13
                                 : place.kind == Place::Kind::put_place    ? 10
                                                                           : 6;
        for (int x = place.x1; x <= place.x2; ++x)
            set(x, place.y1, attribute), set(x, place.y2, attribute);
        for (int y = place.y1; y <= place.y2; ++y)
            set(place.x1, y, attribute), set(place.x2, y, attribute);
    }
    return picture;
}

}  // namespace velvetreel::picture
