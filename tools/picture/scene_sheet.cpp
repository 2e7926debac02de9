/*
 * Turns a scene into PNG images held in memory: an enlarged sheet with its places outlined and
 * named, and previews under several palettes. It also makes an empty template for painting. The
 * sheet and the template share scene_places, which works out its list from the sprite table and
 * the layout boxes, so a moved sprite moves in both. The sheet goes through a Canvas of palette
 * indices that gain their colours at encoding, while the previews keep the scene's pixels and
 * change the palette.
 */
#include "scene_sheet.hpp"

#include <algorithm>
#include <string>

#include "display/sprites.hpp"
#include "pc/font.hpp"

namespace velvetreel::picture {
namespace {

// Indices just past the 16 picture attributes. encode_sheet_png must append its colours in this
// order, or outlines and shadows swap colours.
constexpr std::uint8_t outline_sheet = 16;
constexpr std::uint8_t outline_scene = 17;
constexpr std::uint8_t outline_put = 18;
constexpr std::uint8_t outline_area = 19;
constexpr std::uint8_t label_shadow = 20;

// The final return serves show_area and also any value outside the enum, so the function has a
// result on every path.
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
    // The one place where pixels are written, and so the one bounds test for outlines and text; a
    // label that runs over an edge is cut, not wrapped onto the next row.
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
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < s.size(); ++i) {
                // The cast keeps characters above 127 from turning into negative numbers where
                // char is signed.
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

// Sprites come first, then put places, then the show's areas. Outlines are drawn in that order, so
// an area's line covers a sprite's where they cross.
std::vector<Place> scene_places() {
    using display::Sprite;
    std::vector<Place> places;
    const auto put_box = [](const display::SpriteInfo& s) {
        return display::Box{s.put_x, s.put_y, s.put_x + s.x2 - s.x1, s.put_y + s.y2 - s.y1};
    };
    // Compares addresses, not names, so it must be given the table's own entry by reference; a
    // copy would match neither sprite.
    const auto in_scene = [](const display::SpriteInfo& s) {
        return &s == &display::info(Sprite::banner) || &s == &display::info(Sprite::caption);
    };
    for (const auto& sprite : display::sprite_table)
        places.push_back(
            {std::string(sprite.name),
             {sprite.x1, sprite.y1, sprite.x2, sprite.y2},
             in_scene(sprite) ? Place::Kind::scene_sprite : Place::Kind::sheet_sprite});
    // One put place for each feature, named for it: "eyes" for eyes open, half and shut.
    for (const auto& sprite : display::sprite_table) {
        // The banner and the caption get no put place, just the outline of where they lie in the
        // scene.
        if (in_scene(sprite)) continue;
        const display::Box box = put_box(sprite);
        // Frames of one feature share a put box, and the first of them in the table adds the
        // place. The kind is tested as well, so a cut rectangle that happens to equal the box does
        // not suppress it.
        if (std::any_of(places.begin(), places.end(), [&](const Place& p) {
                return p.kind == Place::Kind::put_place && p.box == box;
            }))
            continue;
        // Counts the sprite itself too, so 1 means that it has the box to itself.
        const auto sharing =
            std::count_if(display::sprite_table.begin(), display::sprite_table.end(),
                          [&](const display::SpriteInfo& other) { return put_box(other) == box; });
        const std::string_view name = sprite.name;
        // A shared box takes the name up to the first space: find gives 4 for "eyes open", leaving
        // "eyes". A name without a space is kept whole, and so is that of a sprite alone in its
        // box, such as the closing figure.
        places.push_back({std::string(sharing > 1 ? name.substr(0, name.find(' ')) : name), box,
                          Place::Kind::put_place});
    }
    places.push_back(
        {"flame box", display::flame_box(display::last_candle_top), Place::Kind::show_area});
    places.push_back({"carve", display::carve_area, Place::Kind::show_area});
    places.push_back({"star band", display::star_band, Place::Kind::show_area});
    places.push_back({"smoke", display::smoke_area, Place::Kind::show_area});
    return places;
}

std::vector<std::uint8_t> encode_sheet_png(const Picture& picture, int scale) {
    Canvas canvas(width * scale, height * scale);
    // Each picture pixel becomes a square of scale by scale, as the division rounds down: at scale
    // 3, canvas columns 3 to 5 all read picture column 1.
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            canvas.set(x, y, picture.at(x / scale, y / scale));
    const auto places = scene_places();
    // Drawn one pixel outside the enlarged box so that its edge stays visible: columns 10 to 12 at
    // scale 2 fill 20 to 25, with lines at 19 and 26.
    for (const auto& place : places)
        canvas.outline(place.box.x1 * scale - 1, place.box.y1 * scale - 1,
                       place.box.x2 * scale + scale, place.box.y2 * scale + scale,
                       outline_colour(place.kind));
    // A second loop, so that names lie on top of every outline.
    for (const auto& place : places) {
        const auto& box = place.box;
        // Eight pixels a character, needed for the labels that are placed by their right end.
        const int text_width = static_cast<int>(place.name.size()) * 8;
        const auto colour = outline_colour(place.kind);
        // Ends the name just left of the box: "eyes" is 32 wide, so it starts 35 pixels before the
        // box and leaves a gap for its shadow and the outline.
        if (place.kind == Place::Kind::put_place)
            canvas.text(box.x1 * scale - text_width - 3, box.y1 * scale + 1, place.name, colour);
        else if (place.name == "carve")
            canvas.text(box.x1 * scale - text_width - 3, (box.y2 - 4) * scale, place.name, colour);
        else if (place.name == "star band")  // below its right end, clear of the performer
            canvas.text((box.x2 + 1) * scale - text_width - 2, box.y2 * scale + scale + 2,
                        place.name, colour);
        else if (place.name == "banner")
            canvas.text(box.x1 * scale + 2, box.y2 * scale + scale + 2, place.name, colour);
        else if (place.name == "smoke")
            canvas.text(box.x1 * scale + 2, box.y1 * scale + 2, place.name, colour);
        else
            canvas.text(box.x1 * scale, box.y1 * scale - 10, place.name, colour);
    }
    // The standard colours keep their places, so the picture's attributes index them directly; the
    // extras are found by position alone.
    std::vector<pc::Rgb> colours(pc::standard_colours.begin(), pc::standard_colours.end());
    colours.push_back({255, 215, 96});   // sheet sprites
    colours.push_back({255, 128, 255});  // banner and caption
    colours.push_back({96, 255, 160});   // put places
    colours.push_back({96, 160, 255});   // flame box, carve, star band, smoke
    colours.push_back({0, 0, 0});        // label shadow
    return encode_indexed_png(canvas.width(), canvas.height(), canvas.pixels(), colours);
}

Picture blank_template() {
    Picture picture;
    // Lines are drawn on the border pixels of each box with no clipping, so every box must lie
    // inside the picture.
    for (const auto& place : scene_places()) {
        const std::uint8_t attribute = place.kind == Place::Kind::sheet_sprite   ? 8
                                       : place.kind == Place::Kind::scene_sprite ? 13
                                       : place.kind == Place::Kind::put_place    ? 10
                                                                                 : 6;
        const auto& box = place.box;
        for (int x = box.x1; x <= box.x2; ++x)
            picture.at(x, box.y1) = attribute, picture.at(x, box.y2) = attribute;
        for (int y = box.y1; y <= box.y2; ++y)
            picture.at(box.x1, y) = attribute, picture.at(box.x2, y) = attribute;
    }
    return picture;
}

// The four scene previews hold the same pixels and differ in palette alone, which shows how a
// painted scene will look in each light without changing it.
std::vector<OutputFile> preview_files(const Picture& scene) {
    using display::caption_area;
    // The caption as the title card shows it: alone on black.
    Picture card;
    // Moves the caption without changing its size: the area's top left pixel lands on
    // (caption_card_x, caption_closing_y) and the rest keep their distance from it. The whole
    // caption must fit on the card from there.
    for (int y = caption_area.y1; y <= caption_area.y2; ++y)
        for (int x = caption_area.x1; x <= caption_area.x2; ++x)
            card.at(x - caption_area.x1 + display::caption_card_x,
                    y - caption_area.y1 + display::caption_closing_y) = scene.at(x, y);
    // Shared by all five images; a 320 x 200 scene comes out at 640 x 400.
    constexpr int scale = 2;
    return {
        {"scene-default.png", encode_preview_png(scene, display::default_palette, scale)},
        {"scene-flicker-a.png",
         encode_preview_png(scene, display::with_room_light(display::flicker_high), scale)},
        {"scene-flicker-b.png",
         encode_preview_png(scene, display::with_room_light(display::flicker_low), scale)},
        {"scene-dark-room.png", encode_preview_png(scene, display::dark_room_palette, scale)},
        {"caption-on-black.png", encode_preview_png(card, display::default_palette, scale)},
    };
}

}  // namespace velvetreel::picture
