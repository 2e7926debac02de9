/*
 * Checks a scene picture against five rules and reports the first offending pixel of each rule it
 * breaks. broken_rules runs one check per rule; a check returns nothing when the scene passes, or
 * a sentence on what it found, which is paired with a pointer to the rule. The rule texts are
 * built once, from the same layout boxes the checks use, and kept for the life of the program, so
 * those pointers stay valid. The star check works on copies of the scene with the sheet cleared
 * and a frame put, while the others read the scene as it is.
 */
#include "scene_rules.hpp"

#include <array>
#include <optional>

#include "display/scene_layout.hpp"
#include "display/sprites.hpp"

namespace velvetreel::picture {
namespace {

using display::Box;
using display::Sprite;

std::string point_text(int x, int y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

std::string box_text(const Box& box) {
    return point_text(box.x1, box.y1) + "-" + point_text(box.x2, box.y2);
}

// The frames the show puts while the performer rests: before the first song and in the
// countdown, and whenever singing or playing stops.
constexpr std::array<Sprite, 4> resting_frames = {Sprite::eyes_open, Sprite::mouth_rest,
                                                  Sprite::hands_1, Sprite::foot_2};

// Where the frame lies in the sheet, as opposed to put_box, where the show places it.
Box cut_box(Sprite s) {
    const auto& info = display::info(s);
    return {info.x1, info.y1, info.x2, info.y2};
}

// Keeps the cut's size and moves its corner. Corners are included, so a frame cut from column 10
// to 20 and put at 83 ends at 83 + 20 - 10 = 93.
Box put_box(Sprite s) {
    const auto& info = display::info(s);
    return {info.put_x, info.put_y, info.put_x + info.x2 - info.x1, info.put_y + info.y2 - info.y1};
}

// The flame the first frames show: x = flame_x + {0, 1}, from candle_top - flame_rise down to
// candle_top. The show redraws it, so the picture may hold anything there.
constexpr Box first_flame{display::flame_x, display::first_candle_top - display::flame_rise,
                          display::flame_x + 1, display::first_candle_top};
// The candle's top, which the flame box eats a row of as the candle burns down: under the flame,
// below the first frames' box.
constexpr Box burning_wax{display::flame_box_left,
                          display::flame_box(display::first_candle_top).y2 + 1,
                          display::flame_x + 2, display::flame_box(display::last_candle_top).y2};
// The box at the candle's last height. The wax above ends on its bottom row, and both the flame
// check and the smoke check measure against it.
constexpr Box widest_flame_box = display::flame_box(display::last_candle_top);

// "1, 3, 9 or 15", with `last_joint` before the last.
std::string star_attributes_text(const char* last_joint = " or ") {
    std::string text;
    for (std::size_t i = 0; i < display::star_attributes.size(); ++i) {
        // With four attributes, the second and third are preceded by a comma and the fourth, where
        // i + 1 is 4, by last_joint. A single attribute would get no joint at all.
        if (i > 0) text += i + 1 == display::star_attributes.size() ? last_joint : ", ";
        text += std::to_string(display::star_attributes[i]);
    }
    return text;
}

// The closing titles clear these pixels to black above the closing figure.
constexpr bool carved(int x, int y) {
    // The strip's lower edge depends on the column, so being inside the box is not enough. The box
    // is tested first, and carve_bottom is asked only about columns within it.
    return display::carve_area.contains(x, y) && y <= display::carve_bottom(x);
}

// Black while the closing figure is shown: the room light stays off until the title card.
constexpr bool dark_in_closing(int attribute) {
    return attribute == 0 || attribute == display::room_light_bright ||
           attribute == display::room_light_dim;
}

// Each value is the index of its rule in the array from make_rules, so the two orders must agree
// or a break is reported under the wrong rule.
enum RuleIndex { resting_rule, star_rule, flame_rule, smoke_rule, closing_rule };
// Goes up with each new rule. Set too high, it leaves a rule with an empty name and text at the
// end of the array.
constexpr std::size_t rule_count = 5;

// Boxes and attributes in the texts come from the layout constants and follow them when they
// change. The frame names in the first text are plain words and must be kept in step with
// resting_frames by hand.
std::array<SceneRule, rule_count> make_rules() {
    return {{
        {"the performer at rest",
         "at each of the performer's places the scene shows the frame the show puts there while "
         "the performer rests (eyes open, mouth rest, hands 1, foot 2), so nothing jumps when the "
         "show begins"},
        {"the star band", "in " + box_text(display::star_band) +
                              ", where a twinkle starts on any pixel of "
                              "attribute " +
                              star_attributes_text() +
                              ", each such pixel has only black or other stars "
                              "three pixels out along the cross the twinkle draws, with the sheet, "
                              "the banner and the "
                              "caption cleared and with any frame put"},
        {"the flame box", box_text(widest_flame_box) +
                              " is wiped to black on every full frame as the candle burns "
                              "down: black but for the flame the first frames show " +
                              box_text(first_flame) + " and the wax it burns " +
                              box_text(burning_wax)},
        {"the smoke's path", "the blown-out candle's smoke erases what it crosses to black: " +
                                 box_text(display::smoke_area) + " is black outside the flame box"},
        {"the closing figure",
         "once the performer has gone, the closing titles put the closing figure at " +
             box_text(put_box(Sprite::closing_figure)) + " and clear the strip above it, " +
             box_text(display::carve_area) + " stepping up to row " +
             std::to_string(display::carve_bottom(display::carve_area.x2)) +
             " at its right, to black with the room light (attributes " +
             std::to_string(display::room_light_dim) + " and " +
             std::to_string(display::room_light_bright) +
             ") off: what borders that strip outside the figure is black, " +
             std::to_string(display::room_light_dim) + " or " +
             std::to_string(display::room_light_bright) +
             ", so that the strip does not show as a black box on the wall"},
    }};
}

const std::array<SceneRule, rule_count>& rules() {
    // Built on the first call and never moved afterwards, which the pointers in RuleBreak and the
    // span from scene_rules depend on.
    static const std::array<SceneRule, rule_count> all = make_rules();
    return all;
}

std::string attribute_text(int attribute) {
    return "attribute " + std::to_string(attribute);
}

// Copies the whole rectangle, black pixels too, so the frame replaces what was under it. The
// source is a separate picture because the target may have had its sheet cleared already.
void put_frame(Picture& onto, const Picture& from, Sprite s) {
    const Box cut = cut_box(s), put = put_box(s);
    for (int y = cut.y1; y <= cut.y2; ++y)
        for (int x = cut.x1; x <= cut.x2; ++x)
            onto.at(put.x1 + x - cut.x1, put.y1 + y - cut.y1) = from.at(x, y);
}

// Both sides come from the same scene: the performer as painted and the frame in the sheet.
// Repainting one without the other breaks the rule.
std::optional<std::string> resting_frame_differs(const Picture& scene) {
    for (const Sprite s : resting_frames) {
        const Box cut = cut_box(s), put = put_box(s);
        for (int y = put.y1; y <= put.y2; ++y)
            for (int x = put.x1; x <= put.x2; ++x) {
                const int shown = scene.at(x, y);
                // The same offset inside the frame, in the sheet: with a cut starting at column 10
                // and a put at 83, column 85 is compared with column 12.
                const int frame = scene.at(cut.x1 + x - put.x1, cut.y1 + y - put.y1);
                if (shown != frame)
                    return std::string(display::info(s).name) + " at " + box_text(put) + ": " +
                           point_text(x, y) + " is " + attribute_text(shown) + ", the frame has " +
                           std::to_string(frame);
            }
    }
    return std::nullopt;
}

std::optional<std::string> star_without_sky(const Picture& p) {
    const Box& band = display::star_band;
    for (int y = band.y1; y <= band.y2; ++y)
        for (int x = band.x1; x <= band.x2; ++x) {
            if (!display::is_star_attribute(p.at(x, y))) continue;
            // A star at (120, 80) looks at columns 117 to 123 of its row and rows 77 to 83 of its
            // column. At d = 0 it meets itself and passes. The arms may leave the band but are not
            // clipped, so the band must stay at least three pixels inside the picture.
            for (int d = -3; d <= 3; ++d)
                for (const auto& [cx, cy] : {std::pair{x + d, y}, std::pair{x, y + d}}) {
                    const int a = p.at(cx, cy);
                    if (a != 0 && !display::is_star_attribute(a))
                        return point_text(x, y) + " is " + attribute_text(p.at(x, y)) +
                               ", a star here (" + star_attributes_text(" and ") +
                               " are stars in this band), with " + attribute_text(a) + " at " +
                               point_text(cx, cy) + " on its cross";
                }
        }
    return std::nullopt;
}

std::optional<std::string> star_rule_broken(const Picture& scene) {
    // The first test is the bare scene with no frame put, so a fault in the painting itself is
    // reported without naming a frame.
    const Picture shown = scene_after_cut(scene);
    if (auto found = star_without_sky(shown)) return found;
    // Counts through the sprites by number, which needs the enum to run from 0 to sprite_count - 1
    // without gaps.
    for (int k = 0; k < display::sprite_count; ++k) {
        const auto s = static_cast<Sprite>(k);
        if (s == Sprite::banner || s == Sprite::closing_figure) continue;  // put once the show ends
        // A fresh copy for each frame, so frames are tried one at a time and do not pile up. The
        // frame is read from the original scene, as its sheet is already black in the copy.
        Picture with_frame = shown;
        put_frame(with_frame, scene, s);
        if (auto found = star_without_sky(with_frame))
            return *found + " with " + std::string(display::info(s).name) + " put";
    }
    return std::nullopt;
}

// The first pixel of `area` outside `allowed` that is not black.
std::optional<std::string> first_lit(const Picture& scene, const Box& area,
                                     bool (*allowed)(int x, int y)) {
    // Goes row by row and stops at the first hit, so the pixel named is the topmost one and,
    // within its row, the leftmost.
    for (int y = area.y1; y <= area.y2; ++y)
        for (int x = area.x1; x <= area.x2; ++x)
            if (!allowed(x, y) && scene.at(x, y) != 0)
                return point_text(x, y) + " is " + attribute_text(scene.at(x, y)) + ", not black";
    return std::nullopt;
}

// The first pixel beside the carve, outside it and the closing figure, that stays lit while the
// closing figure is shown.
std::optional<std::string> lit_beside_carve(const Picture& scene) {
    const Box figure = put_box(Sprite::closing_figure);
    const Box& carve = display::carve_area;
    // One pixel wider than the strip on each side, to take in its neighbours: a strip from (69,
    // 77) to (112, 101) is searched from (68, 76) to (113, 102). The inside of the box is searched
    // too, because pixels below the stepped edge are not cleared and can border the strip.
    for (int y = carve.y1 - 1; y <= carve.y2 + 1; ++y)
        for (int x = carve.x1 - 1; x <= carve.x2 + 1; ++x) {
            if (carved(x, y) || figure.contains(x, y) || dark_in_closing(scene.at(x, y))) continue;
            // Only pixels that share a side with the strip count. One that touches it at a corner,
            // such as the one diagonally above its top left, may stay lit.
            if (carved(x - 1, y) || carved(x + 1, y) || carved(x, y - 1) || carved(x, y + 1))
                return point_text(x, y) + " is " + attribute_text(scene.at(x, y)) +
                       ", not black, " + std::to_string(display::room_light_dim) + " or " +
                       std::to_string(display::room_light_bright);
        }
    return std::nullopt;
}

}  // namespace

std::span<const SceneRule> scene_rules() {
    return rules();
}

std::string describe(const RuleBreak& broken) {
    return broken.place + ": " + broken.found;
}

// Works on a copy, since the caller still needs the sheet in the original to put frames from.
Picture scene_after_cut(const Picture& scene) {
    Picture cut = scene;
    for (const Box& box : {display::sprite_sheet_area, display::caption_area, display::banner_area})
        for (int y = box.y1; y <= box.y2; ++y)
            for (int x = box.x1; x <= box.x2; ++x)
                cut.at(x, y) = 0;
    return cut;
}

std::vector<RuleBreak> broken_rules(const Picture& scene) {
    const auto& all = rules();
    std::vector<RuleBreak> broken;
    // Turns a check's answer into an entry in the result and adds nothing when the check found
    // nothing, so a rule appears at most once.
    const auto add = [&](RuleIndex index, const std::string& place,
                         const std::optional<std::string>& found) {
        if (found) broken.push_back({&all[index], place, *found});
    };
    add(resting_rule, all[resting_rule].name, resting_frame_differs(scene));
    add(star_rule, all[star_rule].name + " " + box_text(display::star_band),
        star_rule_broken(scene));
    // The lambdas passed to first_lit must not capture, because it takes a plain function pointer;
    // the boxes they use are constants of this file.
    add(flame_rule, all[flame_rule].name + " " + box_text(widest_flame_box),
        first_lit(scene, widest_flame_box, [](int x, int y) {
            return first_flame.contains(x, y) || burning_wax.contains(x, y);
        }));
    // The part of the smoke's path inside the flame box is left to the flame rule, which allows
    // the first flame and the wax there.
    add(smoke_rule, all[smoke_rule].name + " " + box_text(display::smoke_area),
        first_lit(scene, display::smoke_area,
                  [](int x, int y) { return widest_flame_box.contains(x, y); }));
    // Looks at the strip's surroundings, not its contents: the strip itself may hold anything, as
    // the titles clear it.
    add(closing_rule, all[closing_rule].name + "'s strip " + box_text(display::carve_area),
        lit_beside_carve(scene));
    return broken;
}

}  // namespace velvetreel::picture
