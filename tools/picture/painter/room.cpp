#include "painter/room.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "display/scene_layout.hpp"

namespace velvetreel::painter {

namespace {

constexpr int flame_x = display::flame_x;
constexpr int flame_y = 73;
// The window reaches up into the dark above row 53, so the smoke of the blown-out candle, which
// erases to black as it rises, only ever crosses night sky.
constexpr int window_x1 = 134, window_y1 = 53, window_x2 = 306, window_y2 = 120;
constexpr int sky_x1 = 137, sky_y1 = 53, sky_x2 = 303, sky_y2 = 116;
constexpr int mullion_x = 215;  // 215-217
constexpr int floor_y = 133;

void draw_wall(Canvas& canvas) {
    for (int y = 53; y < floor_y; ++y)
        for (int x = 0; x < width; ++x) {
            double d = std::hypot((x - flame_x) * 0.8, (y - flame_y) * 1.2);
            double density = 0.26 * std::max(0.0, 1.0 - d / 120.0);
            if (dither(x, y, density)) canvas.put(x, y, room_light);
        }
}

void draw_wall_picture(Canvas& canvas) {
    // A small framed landscape on the left wall: moonlit hills.
    canvas.rect(12, 63, 46, 91, brown);
    canvas.rect(13, 64, 45, 90, dark_grey);
    canvas.rect(14, 65, 44, 89, blue);
    for (int x = 14; x <= 44; ++x) {
        int hill = 80 + static_cast<int>(3.0 * std::sin(x * 0.35) + 2.0 * std::sin(x * 0.9));
        for (int y = hill; y <= 89; ++y)
            canvas.put(x, y, y < hill + 2 ? light_green : green);
    }
    canvas.ellipse(36, 70, 2.2, 2.2, yellow);
    canvas.put(20, 68, white);
    canvas.put(27, 72, light_blue);
    canvas.put(17, 74, white);
    canvas.rect(23, 78, 23, 84, black);
    canvas.ellipse(23, 77, 2.5, 3, black);
    // The frame's edge that faces the candle catches its light.
    for (int y = 63; y <= 91; ++y)
        canvas.put(46, y, candle_light);
    for (int x = 12; x <= 46; ++x)
        canvas.put(x, 63, x > 30 ? candle_light : brown);
}

void draw_window(Canvas& canvas) {
    canvas.rect(window_x1, window_y1, window_x2, window_y2, brown);
    canvas.rect(sky_x1, sky_y1, sky_x2, sky_y2, black);
    for (int y = sky_y1; y <= sky_y2; ++y) {
        canvas.put(sky_x1 - 1, y, dark_grey);  // inner shadow of the jamb
        canvas.put(mullion_x, y, candle_light);
        canvas.put(mullion_x + 1, y, brown);
        canvas.put(mullion_x + 2, y, dark_grey);
        canvas.put(window_x2 - 2, y, candle_light);  // the far jamb faces the candle
    }
    // The sill: its top catches the light.
    canvas.rect(128, 117, 312, 121, brown);
    for (int x = 128; x <= 312; ++x) {
        canvas.put(x, 117, candle_light);
        canvas.put(x, 121, dark_grey);
    }
    // Below the sill the wall is in its shadow.
    canvas.rect(128, 122, 312, 123, black);
}

void draw_moon(Canvas& canvas) {
    canvas.ellipse(291, 64, 5.2, 5.2, white);
    canvas.ellipse(293.5, 62.5, 4.6, 4.6, black);
    for (int y = 58; y <= 70; ++y)
        for (int x = 285; x <= 297; ++x)
            if (canvas.at(x, y) == white &&
                (canvas.at(x + 1, y) == black || canvas.at(x, y - 1) == black ||
                 canvas.at(x, y + 1) == black))
                canvas.put(x, y, light_grey);
}

void draw_curtains(Canvas& canvas) {
    // Left curtain, gathered at the top, falling in folds to below the sill.
    for (int y = 53; y <= 128; ++y) {
        double t = (y - 53) / 75.0;
        int x1 = 124 - static_cast<int>(2 * t), x2 = 138 - static_cast<int>(3 * std::sin(t * 3.1));
        for (int x = x1; x <= x2; ++x) {
            int fold = (x - x1 + (y / 9) % 2) % 5;
            int a = fold == 0 ? black : fold == 3 ? light_red : red;
            canvas.put(x, y, a);
        }
        canvas.put(x2, y, candle_light);
        if (y % 3 == 0) canvas.put(x2 - 1, y, candle_light);
    }
    // Right curtain, away from the candle, in shadow.
    for (int y = 53; y <= 128; ++y) {
        double t = (y - 53) / 75.0;
        int x1 = 301 + static_cast<int>(3 * std::sin(t * 3.1));
        for (int x = x1; x <= 319; ++x) {
            int fold = (x - x1 + (y / 11) % 2) % 6;
            canvas.put(x, y, fold == 0 ? black : fold == 2 ? light_red : red);
        }
        canvas.put(x1, y, candle_light);
    }
}

void draw_candle(Canvas& canvas) {
    // Candlestick on the sill: foot, stem, drip cup.
    canvas.polygon({{140, 116.9}, {155, 116.9}, {152, 112}, {143, 112}}, brown);
    canvas.rect(143, 112, 152, 112, yellow);
    canvas.rect(141, 116, 154, 116, dark_grey);
    canvas.rect(147, 99, 148, 111, brown);
    canvas.put(147, 99, yellow), canvas.put(147, 103, yellow), canvas.put(147, 107, yellow);
    canvas.rect(145, 105, 150, 105, brown);
    canvas.put(145, 105, yellow);
    canvas.polygon({{142, 96}, {154, 96}, {151, 99}, {145, 99}}, brown);
    canvas.rect(142, 96, 153, 96, yellow);
    // The wax: its top at row 76, so the flame box eats one more row of it per burn-down step.
    canvas.rect(146, 76, 149, 95, light_grey);
    for (int y = 76; y <= 95; ++y)
        canvas.put(149, y, dark_grey);
    for (int y = 80; y <= 95; ++y)
        canvas.put(146, y, candle_light);
    canvas.rect(150, 81, 150, 85, light_grey);  // a drip
    canvas.put(150, 86, dark_grey);
    canvas.rect(145, 89, 145, 92, light_grey);
    // The flame as the first frames show it (the show redraws it).
    canvas.put(147, 74, yellow), canvas.put(148, 74, light_red);
    canvas.put(147, 73, white), canvas.put(148, 73, yellow);
    canvas.put(147, 72, white), canvas.put(148, 71, yellow);
}

void draw_floor(Canvas& canvas) {
    canvas.rect(0, floor_y, width - 1, floor_y, dark_grey);
    for (int y = floor_y + 1; y < height; ++y) {
        int plank = (y - floor_y - 1) / 5;
        bool joint_row = (y - floor_y - 1) % 5 == 4;
        for (int x = 0; x < width; ++x) {
            double fall = 1.0 - (y - floor_y) / 26.0;
            double side = 1.0 - std::abs(x - 130) / 230.0;
            double density = std::clamp(fall * side * 1.3, 0.0, 1.0);
            bool joint = joint_row || (x + plank * 37) % 61 == 0;
            if (!joint && dither(x, y, density)) canvas.put(x, y, brown);
        }
    }
}

// A wooden chest against the left wall with sheet music lying on it.
void draw_chest(Canvas& canvas) {
    constexpr int x1 = 8, x2 = 54, lid = 113, base = 132;
    canvas.rect(x1, lid, x2, base, brown);
    for (int y = lid + 4; y <= base; y += 5)
        canvas.rect(x1, y, x2, y, red);  // planks
    canvas.rect(x1, lid, x2, lid + 2, brown);
    for (int x = x1; x <= x2; ++x)
        canvas.put(x, lid, x > 30 ? candle_light : brown), canvas.put(x, lid + 3, black);
    for (int bx : {x1 + 5, x2 - 5})  // iron bands
        for (int y = lid; y <= base; ++y)
            canvas.put(bx, y, dark_grey), canvas.put(bx + 1, y, y % 4 ? dark_grey : light_grey);
    canvas.rect(29, lid + 6, 33, lid + 9, dark_grey);  // lock
    canvas.put(31, lid + 8, black);
    for (int y = lid; y <= base; ++y)
        canvas.put(x2, y, candle_light);
    // Away from the candle the wood falls into shadow.
    for (int y = lid; y <= base; ++y)
        for (int x = x1; x <= x2; ++x)
            if (canvas.at(x, y) == brown && !dither(x, y, 0.35 + 0.65 * (x - x1) / double(x2 - x1)))
                canvas.put(x, y, red);
    canvas.rect(x1 + 2, base + 1, x2 + 2, base + 1, black);  // its shadow on the floor
    // The music: two sheets, one askew, with their staves.
    canvas.polygon({{14, 110.5}, {34, 109.5}, {35, 112.9}, {15, 112.9}}, light_grey);
    canvas.polygon({{28, 111}, {47, 110}, {48, 112.9}, {29, 112.9}}, white);
    for (int x = 16; x <= 33; x += 2)
        canvas.put(x, 111, dark_grey);
    for (int x = 30; x <= 46; x += 2)
        canvas.put(x, 112, dark_grey);
}

// A rug in front of the stool, in perspective, its far edge in the candle light.
void draw_rug(Canvas& canvas) {
    constexpr int top = 138, bottom = 158;
    for (int y = top; y <= bottom; ++y) {
        double t = (y - top) / double(bottom - top);
        int x1 = static_cast<int>(std::lround(62 - 22 * t)),
            x2 = static_cast<int>(std::lround(196 + 22 * t));
        for (int x = x1; x <= x2; ++x) {
            int from_edge = std::min({x - x1, x2 - x, y - top, bottom - y});
            int a = red;
            if (from_edge == 0)
                a = light_red;
            else if (from_edge == 1)
                a = red;
            else if (from_edge == 2)
                a = (x + y) % 3 ? brown : light_red;
            else {
                // Diamonds down the middle of the field.
                int u = (x - (x1 + x2) / 2), v = y - (top + bottom) / 2;
                int m = std::abs(u) % 24;
                int d = std::min(m, 24 - m) + std::abs(v) * 2;
                a = d < 5 ? yellow : d < 8 ? brown : d == 13 ? light_red : red;
            }
            // Further from the candle the rug falls into shadow.
            double light = 1.05 - t * 0.4 - std::abs(x - 140) / 320.0;
            if (!dither(x, y, light)) a = a == yellow ? brown : a == light_red ? red : black;
            canvas.put(x, y, a);
        }
        if (y == top)
            for (int x = x1; x <= x2; ++x)
                if (x > 100 && (x % 2)) canvas.put(x, y, candle_light);
    }
    for (int x = 40; x <= 218; x += 2)
        canvas.put(x, bottom + 1, dark_grey);  // fringe
}

void draw_stool(Canvas& canvas) {
    canvas.rect(78, 113, 106, 116, brown);
    for (int x = 78; x <= 106; ++x) {
        canvas.put(x, 113, x > 92 ? candle_light : brown);
        canvas.put(x, 116, dark_grey);
    }
    for (int leg : {80, 103}) {
        canvas.rect(leg, 117, leg + 1, 132, brown);
        for (int y = 117; y <= 132; ++y)
            canvas.put(leg + 1, y, leg > 90 ? candle_light : dark_grey);
    }
    canvas.rect(82, 125, 102, 125, dark_grey);
}

}  // namespace

void draw_room(Canvas& canvas) {
    draw_wall(canvas);
    draw_wall_picture(canvas);
    draw_window(canvas);
    draw_moon(canvas);
    draw_candle(canvas);
    draw_curtains(canvas);
    draw_floor(canvas);
    draw_rug(canvas);
    draw_chest(canvas);
    draw_stool(canvas);
}

namespace {

// The stars' own generator, the same draws on every painting.
struct StarDraws {
    std::uint32_t seed = 2024;
    double next() {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xFFFFFF) / 16777216.0;
    }
};

bool near_caption(int x, int y) {
    const display::Box& caption = display::caption_area;
    return x >= caption.x1 - 4 && x <= caption.x2 + 4 && y >= caption.y1 - 4 && y <= caption.y2 + 4;
}
// The flame box, and the sky the smoke rises through.
bool near_flame_box(int x, int y) {
    return x >= 136 && x <= 174 && y <= 83;
}

}  // namespace

int draw_stars(Canvas& canvas) {
    StarDraws draws;
    std::vector<std::pair<int, int>> stars;
    int wanted_in_band = 130, wanted_above = 60, tries = 0;
    int in_band = 0, above = 0;
    while ((in_band < wanted_in_band || above < wanted_above) && ++tries < 200000) {
        int x = sky_x1 + static_cast<int>(draws.next() * (sky_x2 - sky_x1 + 1));
        int y = sky_y1 + static_cast<int>(draws.next() * (sky_y2 - sky_y1 + 1));
        bool band = display::star_band.contains(x, y);
        if (band ? in_band >= wanted_in_band : above >= wanted_above) continue;
        if (near_caption(x, y) || near_flame_box(x, y)) continue;
        bool clear = true;
        for (int dy = -3; dy <= 3 && clear; ++dy)
            for (int dx = -3; dx <= 3 && clear; ++dx)
                clear = canvas.at(x + dx, y + dy) == black ||
                        display::is_star_attribute(canvas.at(x + dx, y + dy));
        for (auto [sx, sy] : stars)
            if (std::abs(sx - x) + std::abs(sy - y) < 5 || (sx == x && std::abs(sy - y) < 4) ||
                (sy == y && std::abs(sx - x) < 4))
                clear = false;
        if (!clear) continue;
        stars.push_back({x, y});
        double r = draws.next();
        int a = r < 0.18 ? white : r < 0.42 ? light_blue : r < 0.62 ? cyan : blue;
        if (!band && a == blue) a = dark_grey;
        canvas.put(x, y, a);
        (band ? in_band : above)++;
    }
    return in_band;
}

// What the room shows once the performer has gone: the guitar leaning on the empty stool.
void draw_left_guitar(Canvas& canvas) {
    canvas.ellipse(93, 125, 8.5, 7.6, brown);
    canvas.ellipse(93, 125, 7.5, 6.6, yellow);
    canvas.ellipse(93, 117.5, 5, 4, brown);
    canvas.ellipse(93, 117.5, 4, 3, yellow);
    canvas.ellipse(93, 122, 1.7, 1.7, black);
    canvas.line(91, 128, 95, 128, black);
    canvas.thick_line(93, 116, 77, 106, 3, brown);
    canvas.line(93, 115, 77, 105, dark_grey);
    canvas.polygon({{71, 104}, {77, 103}, {78, 106.5}, {73, 107.5}}, brown);
    canvas.put(72, 104, yellow), canvas.put(74, 104, yellow), canvas.put(76, 105, yellow);
    canvas.line(93, 128, 77, 106, light_grey);
    for (int y = 118; y <= 132; ++y)
        for (int x = 97; x <= 102; ++x)
            if (canvas.at(x, y) == yellow && (x + y) % 2 == 0) canvas.put(x, y, candle_light);
    canvas.line(86, 133, 100, 133, black);  // its shadow on the floor
}

}  // namespace velvetreel::painter
