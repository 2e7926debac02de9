/*
 * Builds the finished picture: the scene in its default pose, the caption and banner laid over it,
 * and a sheet of sprite frames in the rows at the top. A frame is made by rendering the whole
 * scene in its pose and cutting out the sprite's place, so it fits the background exactly. That
 * works only if a pose changes nothing outside that place, which the checks compare pixel by
 * pixel. Failures do not stop the painting; they are gathered as messages in the result, next to
 * the picture.
 */
#include "painter/sheet.hpp"

#include <string_view>

#include "display/scene_layout.hpp"
#include "display/sprites.hpp"
#include "painter/performer.hpp"
#include "painter/room.hpp"
#include "scene_rules.hpp"

namespace velvetreel::painter {

namespace {

using display::Sprite;

// ---------------------------------------------------------------- title, banner

// 5 x 7 letters of our own, one string per row, '#' set.
struct Letter {
    char character;
    const char* rows[7];
};
// clang-format off
constexpr Letter letters[] = {
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'S', {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
};
// clang-format on

// Draws `text` with each letter pixel a `sx` x `sy` block; `colour_at_row` picks the colour by
// the row within the letters (0 at their top), for a gradient.
template <typename ColourAt>
void draw_text(Canvas& canvas, int x, int y, std::string_view text, int sx, int sy,
               ColourAt colour_at_row) {
    // A character missing from the table draws nothing yet still moves x on by five columns and a
    // blank one: 6 pixels at sx 1, 12 at sx 2.
    for (char character : text) {
        for (const auto& letter : letters)
            if (letter.character == character)
                for (int r = 0; r < 7; ++r)
                    for (int k = 0; k < 5; ++k)
                        if (letter.rows[r][k] == '#')
                            for (int by = 0; by < sy; ++by)
                                canvas.rect(x + k * sx, y + r * sy + by, x + k * sx + sx - 1,
                                            y + r * sy + by, colour_at_row(r * sy + by));
        x += 6 * sx;
    }
}

void draw_note(Canvas& canvas, int x, int y,
               int a) {  // an eighth note 5 rows high, head at the bottom
    canvas.rect(x, y + 3, x + 1, y + 4, a);
    canvas.rect(x + 2, y, x + 2, y + 3, a);
    canvas.put(x + 3, y + 1, a);
}

void draw_caption(Canvas& canvas) {
    constexpr auto x0 = display::caption_area.x1, y0 = display::caption_area.y1,
                   x1 = display::caption_area.x2, y1 = display::caption_area.y2;
    canvas.rect(x0, y0, x1, y1, black);
    // A gilt frame: a dark outer edge, a bright bead, a dark inner edge.
    for (int x = x0; x <= x1; ++x)
        canvas.put(x, y0, brown), canvas.put(x, y1, brown);
    for (int y = y0; y <= y1; ++y)
        canvas.put(x0, y, brown), canvas.put(x1, y, brown);
    for (int x = x0 + 1; x <= x1 - 1; ++x)
        canvas.put(x, y0 + 1, x % 2 ? yellow : brown),
            canvas.put(x, y1 - 1, x % 2 ? yellow : brown);
    for (int y = y0 + 1; y <= y1 - 1; ++y)
        canvas.put(x0 + 1, y, y % 2 ? yellow : brown),
            canvas.put(x1 - 1, y, y % 2 ? yellow : brown);
    for (auto [cx, cy] :
         {std::pair{x0 + 1, y0 + 1}, {x1 - 1, y0 + 1}, {x0 + 1, y1 - 1}, {x1 - 1, y1 - 1}})
        canvas.put(cx, cy, light_red);
    // "CANDLE" small above, "SONG" large below, a row of notes under it.
    draw_text(canvas, x0 + 16, y0 + 5, "CANDLE", 1, 1, [](int) { return light_cyan; });
    // At double size the word is 46 wide and 14 high. The colour is asked for by pixel row, so it
    // can change inside a block: the letters' third row covers pixel rows 4 and 5, the first
    // yellow and the second light red.
    draw_text(canvas, x0 + 10, y0 + 14, "SONG", 2, 2, [](int r) {
        return r < 5 ? yellow : r < 10 ? light_red : red;
    });
    for (int k = 0; k < 5; ++k)
        draw_note(canvas, x0 + 14 + k * 8, y0 + 30, k % 2 ? light_green : light_cyan);
    canvas.line(x0 + 5, y0 + 12, x0 + 12, y0 + 12, brown);
    canvas.line(x1 - 12, y0 + 12, x1 - 5, y0 + 12, brown);
}

void draw_banner(Canvas& canvas) {
    constexpr auto x0 = display::banner_area.x1, y0 = display::banner_area.y1,
                   x1 = display::banner_area.x2;
    canvas.rect(x0, y0, x1, display::banner_area.y2, black);
    // A stave line with notes riding on it, and a diamond at either end.
    for (int x = x0 + 6; x <= x1 - 6; ++x)
        canvas.put(x, y0 + 2, (x / 2) % 2 ? brown : dark_grey);
    static constexpr int note_colours[] = {yellow, light_red, light_cyan, light_green};
    int k = 0;
    // A note covers x to x + 3, so this bound keeps the last one clear of the right diamond, which
    // begins at x1 - 4.
    for (int x = x0 + 10; x + 4 <= x1 - 8; x += 12, ++k)
        draw_note(canvas, x, y0, note_colours[k % 4]);
    for (int cx : {x0 + 2, x1 - 2}) {
        canvas.put(cx, y0, yellow), canvas.put(cx, y0 + 4, yellow);
        canvas.rect(cx - 1, y0 + 1, cx + 1, y0 + 3, yellow);
        canvas.rect(cx - 2, y0 + 2, cx + 2, y0 + 2, light_red);
    }
}

// ---------------------------------------------------------------- checks

display::Box put_box(display::Sprite sprite) {
    // The sprite's rectangle in the sheet, moved to where it is shown. Corners are inclusive:
    // columns 10-17 put at 84 become 84-91.
    const auto& s = display::info(sprite);
    return {s.put_x, s.put_y, s.put_x + s.x2 - s.x1, s.put_y + s.y2 - s.y1};
}

// A drawing with one feature changed must differ from the scene only inside that feature's place.
void check_confined(const Picture& scene, const Picture& variant, display::Box box,
                    const std::string& what, std::vector<std::string>& broken) {
    // Returns at the first stray pixel, so a drawing that spills over adds one message, not one
    // per pixel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!box.contains(x, y) && scene.at(x, y) != variant.at(x, y)) {
                broken.push_back(what + " changes pixel (" + std::to_string(x) + ", " +
                                 std::to_string(y) + ") outside its place");
                return;
            }
}

bool dark_in_closing(int a) {
    return a == black || a == room_light || a == candle_light;
}

// The closing titles leave the scene as it is except the carve (black) and the closing figure;
// with the room light off, that must look just like the empty room.
void check_closing(const Picture& scene, const Picture& empty_room,
                   std::vector<std::string>& broken) {
    auto carved = [](int x, int y) {
        return display::carve_area.contains(x, y) && y <= display::carve_bottom(x);
    };
    const display::Box figure = put_box(display::Sprite::closing_figure);
    for (int y = display::sprite_sheet_area.y2 + 1; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (figure.contains(x, y)) continue;
            int shown = carved(x, y) ? int{black} : int{scene.at(x, y)};
            int room = empty_room.at(x, y);
            // Two different attributes still match if both count as dark: candle_light left over a
            // black wall passes, while brown over black is reported because it would stay visible.
            bool same = shown == room || (dark_in_closing(shown) && dark_in_closing(room));
            if (!same) {
                broken.push_back("after the performer leaves, (" + std::to_string(x) + ", " +
                                 std::to_string(y) + ") still shows attribute " +
                                 std::to_string(shown));
                return;
            }
        }
}

// ---------------------------------------------------------------- assembly

Picture render(const Pose& pose) {
    // The stars must come before the performer. draw_stars reads the canvas to choose their
    // places, so painted later they could move with the pose and show up as differences outside a
    // sprite's place.
    Canvas canvas;
    draw_room(canvas);
    draw_stars(canvas);
    draw_performer(canvas, pose);
    return canvas.picture;
}

// The sprite's own corners say where to write in the sheet; (fx, fy) is the top left corner of an
// equal rectangle to read from.
void copy_box(const Picture& from, int fx, int fy, Picture& to, const display::SpriteInfo& s) {
    for (int y = s.y1; y <= s.y2; ++y)
        for (int x = s.x1; x <= s.x2; ++x)
            to.at(x, y) = from.at(fx + x - s.x1, fy + y - s.y1);
}

}  // namespace

PaintedScene paint_scene() {
    PaintedScene painted;
    Canvas empty;
    draw_room(empty);
    draw_stars(empty);
    draw_left_guitar(empty);
    const Picture closing = empty.picture;
    // The same room and stars without the guitar, so that comparing it with the closing picture
    // shows just what the guitar adds.
    Canvas room_only;
    draw_room(room_only);
    painted.stars_in_band = draw_stars(room_only);

    const Picture scene = render(Pose{});
    struct Variant {
        Sprite sprite;
        Pose pose;
    };
    // Each row sets one field and leaves the rest at the defaults of Pose, as in the scene. Four
    // rows repeat the default pose itself, because the sheet needs those frames too.
    const Variant variants[] = {
        {Sprite::hands_1, {Hands::rest}},
        {Sprite::hands_2, {Hands::strum_up}},
        {Sprite::hands_3, {Hands::strum_middle}},
        {Sprite::hands_4, {Hands::strum_down}},
        {Sprite::mouth_1, {.mouth = Mouth::small_round}},
        {Sprite::mouth_2, {.mouth = Mouth::singing}},
        {Sprite::mouth_wide, {.mouth = Mouth::wide}},
        {Sprite::mouth_rest, {.mouth = Mouth::rest}},
        {Sprite::eyes_open, {.eyes = Eyes::open}},
        {Sprite::eyes_half, {.eyes = Eyes::half}},
        {Sprite::eyes_shut, {.eyes = Eyes::shut}},
        {Sprite::foot_1, {.foot = Foot::up}},
        {Sprite::foot_2, {.foot = Foot::down}},
    };

    check_closing(scene, closing, painted.broken);
    // A copy, so the scene stays free of caption, banner and sheet for the comparisons below.
    Canvas finished{scene};
    finished.rect(0, 0, width - 1, display::sprite_sheet_area.y2, black);
    draw_caption(finished);
    draw_banner(finished);
    for (const auto& variant : variants) {
        const auto& sprite = display::info(variant.sprite);
        const Picture drawn = render(variant.pose);
        check_confined(scene, drawn, put_box(variant.sprite), std::string(sprite.name),
                       painted.broken);
        // Checked for each pose, since a raised foot or another hand position can leave pixels
        // where the default pose has none.
        check_closing(drawn, closing, painted.broken);
        copy_box(drawn, sprite.put_x, sprite.put_y, finished.picture, sprite);
    }
    const auto& figure = display::info(Sprite::closing_figure);
    // Only this box is copied to the sheet, and check_closing skips it, so any part of the guitar
    // outside it would be lost from the frame.
    check_confined(room_only.picture, closing, put_box(Sprite::closing_figure),
                   "the closing figure", painted.broken);
    copy_box(closing, figure.put_x, figure.put_y, finished.picture, figure);
    // Runs last because the rules apply to the picture as delivered, with the caption, banner and
    // all frames in place.
    for (const auto& rule : picture::broken_rules(finished.picture))
        painted.broken.push_back(picture::describe(rule));
    painted.picture = finished.picture;
    return painted;
}

}  // namespace velvetreel::painter
