// velvetreel-paint-scene: draws the scene, a guitarist by candlelight under a starry window, into
// the indexed PNG data/scene.png, with the sprite sheet in its top-left corner.
//
// Every sheet sprite is cut from a full drawing of the scene with that one feature changed, so
// each frame carries exactly the background it is put over. The painter refuses to write a
// picture that breaks one of the scene's rules (scene_rules.hpp) or its own: each frame changes
// the scene only in its place, and the room the performer leaves looks empty.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "display/scene_layout.hpp"
#include "display/sprites.hpp"
#include "output_files.hpp"
#include "picture_format.hpp"
#include "scene_rules.hpp"

namespace {

using velvetreel::picture::Picture;
namespace display = velvetreel::display;

constexpr int W = velvetreel::picture::width;
constexpr int H = velvetreel::picture::height;

// Attributes by the role they play in the scene.
enum : std::uint8_t {
    black = 0,
    blue = 1,
    green = 2,
    cyan = 3,
    red = 4,
    room_light = 5,  // flickers yellow / light grey, black in the dark
    brown = 6,
    light_grey = 7,
    dark_grey = 8,
    light_blue = 9,
    light_green = 10,
    light_cyan = 11,
    light_red = 12,
    candle_light = 13,  // flickers light grey / yellow against room_light
    yellow = 14,
    white = 15,
};

using display::Box;
using display::is_star_attribute;

// A picture with clipped drawing primitives.
struct Canvas {
    Picture picture;

    void px(int x, int y, int a) {
        if (x >= 0 && y >= 0 && x < W && y < H) picture.at(x, y) = static_cast<std::uint8_t>(a);
    }
    int get(int x, int y) const {
        return (x >= 0 && y >= 0 && x < W && y < H) ? picture.at(x, y) : -1;
    }
    void rect(int x1, int y1, int x2, int y2, int a) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                px(x, y, a);
    }
    void ellipse(double cx, double cy, double rx, double ry, int a) {
        for (int y = static_cast<int>(cy - ry) - 1; y <= static_cast<int>(cy + ry) + 1; ++y)
            for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
                double dx = (x - cx) / rx, dy = (y - cy) / ry;
                if (dx * dx + dy * dy <= 1.0) px(x, y, a);
            }
    }
    void line(int x0, int y0, int x1, int y1, int a) {
        int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
        for (;;) {
            px(x0, y0, a);
            if (x0 == x1 && y0 == y1) break;
            int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
    // A line `width` pixels across, drawn as a row of parallel lines.
    void thick_line(int x0, int y0, int x1, int y1, int width, int a) {
        bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
        for (int k = 0; k < width; ++k) {
            int o = k - width / 2;
            if (steep)
                line(x0 + o, y0, x1 + o, y1, a);
            else
                line(x0, y0 + o, x1, y1 + o, a);
        }
    }
    // A polygon filled by the even-odd rule at pixel centres.
    void polygon(const std::vector<std::pair<double, double>>& points, int a) {
        double top = 1e9, bottom = -1e9;
        for (auto [x, y] : points)
            top = std::min(top, y), bottom = std::max(bottom, y);
        for (int y = static_cast<int>(std::floor(top)); y <= static_cast<int>(std::ceil(bottom));
             ++y) {
            std::vector<double> xs;
            double cy = y + 0.5;
            for (std::size_t i = 0; i < points.size(); ++i) {
                auto [xa, ya] = points[i];
                auto [xb, yb] = points[(i + 1) % points.size()];
                if ((ya <= cy && yb > cy) || (yb <= cy && ya > cy))
                    xs.push_back(xa + (cy - ya) * (xb - xa) / (yb - ya));
            }
            std::sort(xs.begin(), xs.end());
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
                for (int x = static_cast<int>(std::ceil(xs[i] - 0.5));
                     x <= static_cast<int>(std::floor(xs[i + 1] - 0.5)); ++x)
                    px(x, y, a);
        }
    }
};

// Ordered dithering: true where a surface of `density` (0-1) shows its colour.
bool dither(int x, int y, double density) {
    static constexpr int bayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (bayer[y & 3][x & 3] + 0.5) / 16.0 < density;
}

// ---------------------------------------------------------------- the room

constexpr int flame_x = display::flame_x;
constexpr int flame_y = 73;
// The window reaches up into the dark above row 53, so the smoke of the blown-out candle, which
// erases to black as it rises, only ever crosses night sky.
constexpr int window_x1 = 134, window_y1 = 53, window_x2 = 306, window_y2 = 120;
constexpr int sky_x1 = 137, sky_y1 = 53, sky_x2 = 303, sky_y2 = 116;
constexpr int mullion_x = 215;  // 215-217
constexpr int floor_y = 133;

void draw_wall(Canvas& c) {
    for (int y = 53; y < floor_y; ++y)
        for (int x = 0; x < W; ++x) {
            double d = std::hypot((x - flame_x) * 0.8, (y - flame_y) * 1.2);
            double density = 0.26 * std::max(0.0, 1.0 - d / 120.0);
            if (dither(x, y, density)) c.px(x, y, room_light);
        }
}

void draw_wall_picture(Canvas& c) {
    // A small framed landscape on the left wall: moonlit hills.
    c.rect(12, 63, 46, 91, brown);
    c.rect(13, 64, 45, 90, dark_grey);
    c.rect(14, 65, 44, 89, blue);
    for (int x = 14; x <= 44; ++x) {
        int hill = 80 + static_cast<int>(3.0 * std::sin(x * 0.35) + 2.0 * std::sin(x * 0.9));
        for (int y = hill; y <= 89; ++y)
            c.px(x, y, y < hill + 2 ? light_green : green);
    }
    c.ellipse(36, 70, 2.2, 2.2, yellow);
    c.px(20, 68, white);
    c.px(27, 72, light_blue);
    c.px(17, 74, white);
    c.rect(23, 78, 23, 84, black);
    c.ellipse(23, 77, 2.5, 3, black);
    // The frame's edge that faces the candle catches its light.
    for (int y = 63; y <= 91; ++y)
        c.px(46, y, candle_light);
    for (int x = 12; x <= 46; ++x)
        c.px(x, 63, x > 30 ? candle_light : brown);
}

void draw_window(Canvas& c) {
    c.rect(window_x1, window_y1, window_x2, window_y2, brown);
    c.rect(sky_x1, sky_y1, sky_x2, sky_y2, black);
    for (int y = sky_y1; y <= sky_y2; ++y) {
        c.px(sky_x1 - 1, y, dark_grey);  // inner shadow of the jamb
        c.px(mullion_x, y, candle_light);
        c.px(mullion_x + 1, y, brown);
        c.px(mullion_x + 2, y, dark_grey);
        c.px(window_x2 - 2, y, candle_light);  // the far jamb faces the candle
    }
    // The sill: its top catches the light.
    c.rect(128, 117, 312, 121, brown);
    for (int x = 128; x <= 312; ++x) {
        c.px(x, 117, candle_light);
        c.px(x, 121, dark_grey);
    }
    // Below the sill the wall is in its shadow.
    c.rect(128, 122, 312, 123, black);
}

void draw_moon(Canvas& c) {
    c.ellipse(291, 64, 5.2, 5.2, white);
    c.ellipse(293.5, 62.5, 4.6, 4.6, black);
    for (int y = 58; y <= 70; ++y)
        for (int x = 285; x <= 297; ++x)
            if (c.get(x, y) == white &&
                (c.get(x + 1, y) == black || c.get(x, y - 1) == black || c.get(x, y + 1) == black))
                c.px(x, y, light_grey);
}

void draw_curtains(Canvas& c) {
    // Left curtain, gathered at the top, falling in folds to below the sill.
    for (int y = 53; y <= 128; ++y) {
        double t = (y - 53) / 75.0;
        int x1 = 124 - static_cast<int>(2 * t), x2 = 138 - static_cast<int>(3 * std::sin(t * 3.1));
        for (int x = x1; x <= x2; ++x) {
            int fold = (x - x1 + (y / 9) % 2) % 5;
            int a = fold == 0 ? black : fold == 3 ? light_red : red;
            c.px(x, y, a);
        }
        c.px(x2, y, candle_light);
        if (y % 3 == 0) c.px(x2 - 1, y, candle_light);
    }
    // Right curtain, away from the candle, in shadow.
    for (int y = 53; y <= 128; ++y) {
        double t = (y - 53) / 75.0;
        int x1 = 301 + static_cast<int>(3 * std::sin(t * 3.1));
        for (int x = x1; x <= 319; ++x) {
            int fold = (x - x1 + (y / 11) % 2) % 6;
            c.px(x, y, fold == 0 ? black : fold == 2 ? light_red : red);
        }
        c.px(x1, y, candle_light);
    }
}

void draw_candle(Canvas& c) {
    // Candlestick on the sill: foot, stem, drip cup.
    c.polygon({{140, 116.9}, {155, 116.9}, {152, 112}, {143, 112}}, brown);
    c.rect(143, 112, 152, 112, yellow);
    c.rect(141, 116, 154, 116, dark_grey);
    c.rect(147, 99, 148, 111, brown);
    c.px(147, 99, yellow), c.px(147, 103, yellow), c.px(147, 107, yellow);
    c.rect(145, 105, 150, 105, brown);
    c.px(145, 105, yellow);
    c.polygon({{142, 96}, {154, 96}, {151, 99}, {145, 99}}, brown);
    c.rect(142, 96, 153, 96, yellow);
    // The wax: its top at row 76, so the flame box eats one more row of it per burn-down step.
    c.rect(146, 76, 149, 95, light_grey);
    for (int y = 76; y <= 95; ++y)
        c.px(149, y, dark_grey);
    for (int y = 80; y <= 95; ++y)
        c.px(146, y, candle_light);
    c.rect(150, 81, 150, 85, light_grey);  // a drip
    c.px(150, 86, dark_grey);
    c.rect(145, 89, 145, 92, light_grey);
    // The flame as the first frames show it (the show redraws it).
    c.px(147, 74, yellow), c.px(148, 74, light_red);
    c.px(147, 73, white), c.px(148, 73, yellow);
    c.px(147, 72, white), c.px(148, 71, yellow);
}

void draw_floor(Canvas& c) {
    c.rect(0, floor_y, W - 1, floor_y, dark_grey);
    for (int y = floor_y + 1; y < H; ++y) {
        int plank = (y - floor_y - 1) / 5;
        bool joint_row = (y - floor_y - 1) % 5 == 4;
        for (int x = 0; x < W; ++x) {
            double fall = 1.0 - (y - floor_y) / 26.0;
            double side = 1.0 - std::abs(x - 130) / 230.0;
            double density = std::clamp(fall * side * 1.3, 0.0, 1.0);
            bool joint = joint_row || (x + plank * 37) % 61 == 0;
            if (!joint && dither(x, y, density)) c.px(x, y, brown);
        }
    }
}

// A wooden chest against the left wall with sheet music lying on it.
void draw_chest(Canvas& c) {
    constexpr int x1 = 8, x2 = 54, lid = 113, base = 132;
    c.rect(x1, lid, x2, base, brown);
    for (int y = lid + 4; y <= base; y += 5)
        c.rect(x1, y, x2, y, red);  // planks
    c.rect(x1, lid, x2, lid + 2, brown);
    for (int x = x1; x <= x2; ++x)
        c.px(x, lid, x > 30 ? candle_light : brown), c.px(x, lid + 3, black);
    for (int bx : {x1 + 5, x2 - 5})  // iron bands
        for (int y = lid; y <= base; ++y)
            c.px(bx, y, dark_grey), c.px(bx + 1, y, y % 4 ? dark_grey : light_grey);
    c.rect(29, lid + 6, 33, lid + 9, dark_grey);  // lock
    c.px(31, lid + 8, black);
    for (int y = lid; y <= base; ++y)
        c.px(x2, y, candle_light);
    // Away from the candle the wood falls into shadow.
    for (int y = lid; y <= base; ++y)
        for (int x = x1; x <= x2; ++x)
            if (c.get(x, y) == brown && !dither(x, y, 0.35 + 0.65 * (x - x1) / double(x2 - x1)))
                c.px(x, y, red);
    c.rect(x1 + 2, base + 1, x2 + 2, base + 1, black);  // its shadow on the floor
    // The music: two sheets, one askew, with their staves.
    c.polygon({{14, 110.5}, {34, 109.5}, {35, 112.9}, {15, 112.9}}, light_grey);
    c.polygon({{28, 111}, {47, 110}, {48, 112.9}, {29, 112.9}}, white);
    for (int x = 16; x <= 33; x += 2)
        c.px(x, 111, dark_grey);
    for (int x = 30; x <= 46; x += 2)
        c.px(x, 112, dark_grey);
}

// A rug in front of the stool, in perspective, its far edge in the candle light.
void draw_rug(Canvas& c) {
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
            c.px(x, y, a);
        }
        if (y == top)
            for (int x = x1; x <= x2; ++x)
                if (x > 100 && (x % 2)) c.px(x, y, candle_light);
    }
    for (int x = 40; x <= 218; x += 2)
        c.px(x, bottom + 1, dark_grey);  // fringe
}

void draw_stool(Canvas& c) {
    c.rect(78, 113, 106, 116, brown);
    for (int x = 78; x <= 106; ++x) {
        c.px(x, 113, x > 92 ? candle_light : brown);
        c.px(x, 116, dark_grey);
    }
    for (int leg : {80, 103}) {
        c.rect(leg, 117, leg + 1, 132, brown);
        for (int y = 117; y <= 132; ++y)
            c.px(leg + 1, y, leg > 90 ? candle_light : dark_grey);
    }
    c.rect(82, 125, 102, 125, dark_grey);
}

void draw_room(Canvas& c) {
    draw_wall(c);
    draw_wall_picture(c);
    draw_window(c);
    draw_moon(c);
    draw_candle(c);
    draw_curtains(c);
    draw_floor(c);
    draw_rug(c);
    draw_chest(c);
    draw_stool(c);
}

// Stars: scattered over the sky with a fixed generator, each with a clear 7 x 7 of night
// around it so a twinkle's cross only ever lies on sky.
std::uint32_t star_seed = 2024;
int star_count = 0;
double next_random() {
    star_seed = star_seed * 1103515245u + 12345u;
    return ((star_seed >> 8) & 0xFFFFFF) / 16777216.0;
}

bool near_caption(int x, int y) {
    const Box& c = display::caption_area;
    return x >= c.x1 - 4 && x <= c.x2 + 4 && y >= c.y1 - 4 && y <= c.y2 + 4;
}
// The flame box, and the sky the smoke rises through.
bool near_flame_box(int x, int y) {
    return x >= 136 && x <= 174 && y <= 83;
}

void draw_stars(Canvas& c) {
    std::vector<std::pair<int, int>> stars;
    int wanted_in_band = 130, wanted_above = 60, tries = 0;
    int in_band = 0, above = 0;
    while ((in_band < wanted_in_band || above < wanted_above) && ++tries < 200000) {
        int x = sky_x1 + static_cast<int>(next_random() * (sky_x2 - sky_x1 + 1));
        int y = sky_y1 + static_cast<int>(next_random() * (sky_y2 - sky_y1 + 1));
        bool band = display::star_band.contains(x, y);
        if (band ? in_band >= wanted_in_band : above >= wanted_above) continue;
        if (near_caption(x, y) || near_flame_box(x, y)) continue;
        bool clear = true;
        for (int dy = -3; dy <= 3 && clear; ++dy)
            for (int dx = -3; dx <= 3 && clear; ++dx)
                clear = c.get(x + dx, y + dy) == black || is_star_attribute(c.get(x + dx, y + dy));
        for (auto [sx, sy] : stars)
            if (std::abs(sx - x) + std::abs(sy - y) < 5 || (sx == x && std::abs(sy - y) < 4) ||
                (sy == y && std::abs(sx - x) < 4))
                clear = false;
        if (!clear) continue;
        stars.push_back({x, y});
        double r = next_random();
        int a = r < 0.18 ? white : r < 0.42 ? light_blue : r < 0.62 ? cyan : blue;
        if (!band && a == blue) a = dark_grey;
        c.px(x, y, a);
        (band ? in_band : above)++;
    }
    star_count = in_band;
}

// ---------------------------------------------------------------- the performer

enum class Hands { rest, strum_up, strum_middle, strum_down };
enum class Mouth { rest, small_round, singing, wide };
enum class Eyes { open, half, shut };
enum class Foot { up, down };

struct Pose {
    Hands hands = Hands::rest;
    Mouth mouth = Mouth::rest;
    Eyes eyes = Eyes::open;
    Foot foot = Foot::down;
};

constexpr int skin = brown;
constexpr int skin_shade = red;
constexpr int tunic = blue;
constexpr int tunic_light = light_blue;
constexpr int trousers = dark_grey;

void draw_legs(Canvas& c, Foot foot) {
    // The far leg: thigh to the knee, shin down behind the stool's front leg.
    c.polygon({{86, 107}, {104, 106}, {106, 112}, {88, 113}}, trousers);
    c.rect(100, 111, 104, 128, trousers);
    c.polygon({{97, 128.5}, {106, 128.5}, {107.5, 133}, {96, 133}}, red);
    c.line(98, 129, 104, 129, light_red);
    c.line(96, 132, 107, 132, black);
    // The near leg, crossed over towards the candle: thigh, knee, shin, tapping foot.
    c.polygon({{84, 108}, {112, 107}, {115.5, 110}, {115.5, 114}, {86, 115}}, trousers);
    c.polygon({{110, 113}, {115.5, 113}, {115, 127}, {110.5, 127}}, trousers);
    for (int x = 90; x <= 113; ++x)
        c.px(x, 107 + (x > 100 ? 0 : 0), light_grey);
    for (int y = 110; y <= 126; ++y)
        c.px(115, y, candle_light);
    if (foot == Foot::down) {
        c.polygon({{109, 126.5}, {116, 126.5}, {121.8, 129.5}, {122.5, 133}, {109, 133}}, red);
        c.line(111, 127, 116, 127, light_red);
        c.line(117, 128, 121, 130, light_red);
        c.line(109, 132, 122, 132, black);
    } else {
        c.polygon({{109, 126.5},
                   {116, 125.5},
                   {121.8, 122.5},
                   {122.5, 125.5},
                   {113, 130.5},
                   {109.5, 133}},
                  red);
        c.line(111, 126, 116, 125, light_red);
        c.line(117, 124, 121, 122, light_red);
        c.line(109, 132, 113, 130, black);
        c.line(113, 130, 121, 126, black);
    }
}

void draw_guitar(Canvas& c) {
    // Neck up to the left, body on the lap.
    c.thick_line(88, 102, 73, 93, 3, red);
    c.line(88, 100, 73, 91, black);  // fretboard edge
    for (int x = 85; x >= 76; x -= 3)
        c.px(x, static_cast<int>(std::lround(101 - 0.6 * (88 - x))), yellow);  // frets
    c.polygon({{68.6, 89}, {74, 90.5}, {74.5, 94.5}, {69.5, 94}}, red);        // head
    c.px(69, 90, yellow), c.px(71, 91, yellow), c.px(72, 93, yellow);
    c.ellipse(95, 105, 10, 6.6, brown);
    c.ellipse(95, 105, 9, 5.6, yellow);
    c.ellipse(89, 103.5, 3.5, 3.5, yellow);
    for (int y = 99; y <= 110; ++y)  // the side towards the candle in its light
        for (int x = 101; x <= 107; ++x)
            if (c.get(x, y) == yellow && (x + y) % 2 == 0) c.px(x, y, candle_light);
    c.ellipse(94, 103.5, 1.6, 1.6, black);  // sound hole
    c.line(100, 106, 102, 107, black);      // bridge
    c.line(101, 107, 73, 92, light_grey);   // strings
}

void draw_hand(Canvas& c, int x, int y) {
    c.rect(x, y, x + 3, y + 2, skin);
    c.px(x + 3, y, candle_light), c.px(x + 2, y, candle_light);
    c.px(x, y + 2, skin_shade), c.px(x + 1, y + 2, skin_shade);
    c.px(x + 1, y + 3, skin), c.px(x + 2, y + 3, skin_shade);
}

void draw_arms(Canvas& c, Hands hands) {
    // Fretting arm: shoulder, elbow out to the left, forearm up to the neck. The part outside the
    // hands' place never changes.
    c.thick_line(79, 95, 75, 103, 4, tunic);
    c.thick_line(75, 104, 79, 102, 3, tunic);
    c.line(74, 103, 78, 101, tunic_light);
    int fret_x = hands == Hands::rest ? 80 : hands == Hands::strum_up ? 81 : 82;
    c.thick_line(79, 102, fret_x + 1, 98, 3, tunic);
    draw_hand(c, fret_x, 95);
    c.px(fret_x + 1, 94, hands == Hands::strum_down ? skin_shade : skin);
    // Strumming arm: upper arm down the body's right side, forearm to the strings.
    c.thick_line(100, 95, 103, 103, 4, tunic);
    for (int y = 95; y <= 103; ++y)
        c.px(104 - (y < 98 ? 1 : 0), y, candle_light);
    int hand_x = 96, hand_y = 106;
    switch (hands) {
        case Hands::rest:
            hand_x = 100, hand_y = 103;
            break;
        case Hands::strum_up:
            hand_x = 94, hand_y = 97;
            break;
        case Hands::strum_middle:
            hand_x = 96, hand_y = 100;
            break;
        case Hands::strum_down:
            hand_x = 97, hand_y = 104;
            break;
    }
    c.thick_line(103, 103, hand_x + 3, hand_y + 1, 3, tunic);
    c.px(103, 104, tunic_light);
    draw_hand(c, hand_x, hand_y);
    if (hands != Hands::rest) c.px(hand_x - 1, hand_y + 2, light_grey);  // the pick
}

void draw_eyes(Canvas& c, Eyes eyes) {
    for (int ex : {84, 90}) {
        switch (eyes) {
            case Eyes::open:
                c.rect(ex, 79, ex + 2, 80, white);
                c.px(ex + 1, 79, black), c.px(ex + 1, 80, black);
                break;
            case Eyes::half:
                c.rect(ex, 79, ex + 2, 79, skin_shade);
                c.rect(ex, 80, ex + 2, 80, white);
                c.px(ex + 1, 80, black);
                break;
            case Eyes::shut:
                c.rect(ex, 80, ex + 2, 80, black);
                c.px(ex, 79, skin_shade), c.px(ex + 2, 79, skin_shade);
                break;
        }
    }
}

void draw_mouth(Canvas& c, Mouth mouth) {
    switch (mouth) {
        case Mouth::rest:
            c.line(87, 87, 91, 87, skin_shade);
            c.px(88, 88, light_red), c.px(89, 88, light_red), c.px(90, 88, light_red);
            break;
        case Mouth::small_round:
            c.line(88, 85, 90, 85, skin_shade);
            c.line(88, 89, 90, 89, skin_shade);
            c.px(87, 86, skin_shade), c.px(87, 87, skin_shade), c.px(87, 88, skin_shade);
            c.px(91, 86, skin_shade), c.px(91, 87, skin_shade), c.px(91, 88, skin_shade);
            c.rect(88, 86, 90, 88, black);
            break;
        case Mouth::singing:
            c.line(86, 86, 92, 86, skin_shade);
            c.rect(87, 87, 91, 87, black);
            c.px(86, 87, skin_shade), c.px(92, 87, skin_shade);
            c.line(87, 88, 91, 88, light_red);
            break;
        case Mouth::wide:
            c.line(87, 84, 91, 84, skin_shade);
            c.rect(86, 85, 92, 88, black);
            c.px(86, 85, skin_shade), c.px(92, 85, skin_shade);
            c.px(86, 88, skin_shade), c.px(92, 88, skin_shade);
            c.line(88, 88, 90, 88, light_red);
            c.line(87, 89, 91, 89, skin_shade);
            break;
    }
}

void draw_performer(Canvas& c, const Pose& pose) {
    draw_legs(c, pose.foot);
    // Body.
    c.polygon({{77, 96}, {82, 92}, {96, 92}, {102, 96}, {102, 113}, {79, 113}}, tunic);
    for (int y = 96; y <= 112; ++y)
        for (int x = 80; x <= 101; ++x)
            if ((x * 3 + y) % 7 == 0) c.px(x, y, tunic_light);
    c.line(86, 92, 89, 97, tunic_light);
    c.line(92, 92, 89, 97, tunic_light);
    // Neck and head.
    c.rect(86, 89, 92, 92, skin);
    c.px(86, 91, skin_shade), c.px(87, 92, skin_shade);
    c.ellipse(89, 79.5, 10.3, 10.5, black);  // hair
    c.ellipse(89.5, 84, 6.8, 7.4, skin);     // face
    c.rect(83, 77, 96, 77, black);           // fringe
    c.px(84, 78, black), c.px(95, 78, black), c.px(83, 78, black), c.px(96, 78, black);
    for (int y = 79; y <= 89; ++y)  // the cheek towards the candle
        for (int x = 93; x <= 97; ++x)
            if (c.get(x, y) == skin && c.get(x + 1, y) != skin) c.px(x, y, candle_light);
    // The hair's outline catches the light: 13 on the side towards the candle, 5 on the other,
    // so one of them is lit whichever way the light flickers.
    auto in_hair = [](int x, int y) {
        double dx = (x - 89) / 10.3, dy = (y - 79.5) / 10.5;
        return dx * dx + dy * dy <= 1.0;
    };
    for (int y = 68; y <= 86; ++y)
        for (int x = 78; x <= 100; ++x)
            if (in_hair(x, y) && c.get(x, y) == black &&
                (!in_hair(x + 1, y) || !in_hair(x - 1, y) || !in_hair(x, y - 1)))
                c.px(x, y, x >= 87 ? candle_light : (x + y) % 2 ? room_light : black);
    for (int x = 86; x <= 96; x += 3)
        c.px(x, 71 + (x % 2), candle_light);  // strands
    c.px(84, 90, skin_shade), c.px(85, 91, skin_shade);
    // Nose.
    c.px(89, 83, skin_shade), c.px(90, 83, skin_shade);
    c.px(91, 82, candle_light);
    draw_eyes(c, pose.eyes);
    draw_mouth(c, pose.mouth);
    draw_guitar(c);
    draw_arms(c, pose.hands);
}

// What the room shows once the performer has gone: the guitar leaning on the empty stool.
void draw_left_guitar(Canvas& c) {
    c.ellipse(93, 125, 8.5, 7.6, brown);
    c.ellipse(93, 125, 7.5, 6.6, yellow);
    c.ellipse(93, 117.5, 5, 4, brown);
    c.ellipse(93, 117.5, 4, 3, yellow);
    c.ellipse(93, 122, 1.7, 1.7, black);
    c.line(91, 128, 95, 128, black);
    c.thick_line(93, 116, 77, 106, 3, brown);
    c.line(93, 115, 77, 105, dark_grey);
    c.polygon({{71, 104}, {77, 103}, {78, 106.5}, {73, 107.5}}, brown);
    c.px(72, 104, yellow), c.px(74, 104, yellow), c.px(76, 105, yellow);
    c.line(93, 128, 77, 106, light_grey);
    for (int y = 118; y <= 132; ++y)
        for (int x = 97; x <= 102; ++x)
            if (c.get(x, y) == yellow && (x + y) % 2 == 0) c.px(x, y, candle_light);
    c.line(86, 133, 100, 133, black);  // its shadow on the floor
}

// ---------------------------------------------------------------- title, banner

// 5 x 7 letters of our own, one string per row, '#' set.
struct Letter {
    char c;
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
void draw_text(Canvas& c, int x, int y, std::string_view text, int sx, int sy,
               ColourAt colour_at_row) {
    for (char ch : text) {
        for (const auto& l : letters)
            if (l.c == ch)
                for (int r = 0; r < 7; ++r)
                    for (int k = 0; k < 5; ++k)
                        if (l.rows[r][k] == '#')
                            for (int by = 0; by < sy; ++by)
                                c.rect(x + k * sx, y + r * sy + by, x + k * sx + sx - 1,
                                       y + r * sy + by, colour_at_row(r * sy + by));
        x += 6 * sx;
    }
}

void draw_note(Canvas& c, int x, int y, int a) {  // an eighth note 5 rows high, head at the bottom
    c.rect(x, y + 3, x + 1, y + 4, a);
    c.rect(x + 2, y, x + 2, y + 3, a);
    c.px(x + 3, y + 1, a);
}

void draw_caption(Canvas& c) {
    constexpr auto x0 = display::caption_area.x1, y0 = display::caption_area.y1,
                   x1 = display::caption_area.x2, y1 = display::caption_area.y2;
    c.rect(x0, y0, x1, y1, black);
    // A gilt frame: a dark outer edge, a bright bead, a dark inner edge.
    for (int x = x0; x <= x1; ++x)
        c.px(x, y0, brown), c.px(x, y1, brown);
    for (int y = y0; y <= y1; ++y)
        c.px(x0, y, brown), c.px(x1, y, brown);
    for (int x = x0 + 1; x <= x1 - 1; ++x)
        c.px(x, y0 + 1, x % 2 ? yellow : brown), c.px(x, y1 - 1, x % 2 ? yellow : brown);
    for (int y = y0 + 1; y <= y1 - 1; ++y)
        c.px(x0 + 1, y, y % 2 ? yellow : brown), c.px(x1 - 1, y, y % 2 ? yellow : brown);
    for (auto [cx, cy] :
         {std::pair{x0 + 1, y0 + 1}, {x1 - 1, y0 + 1}, {x0 + 1, y1 - 1}, {x1 - 1, y1 - 1}})
        c.px(cx, cy, light_red);
    // "CANDLE" small above, "SONG" large below, a row of notes under it.
    draw_text(c, x0 + 16, y0 + 5, "CANDLE", 1, 1, [](int) { return light_cyan; });
    draw_text(c, x0 + 10, y0 + 14, "SONG", 2, 2, [](int r) {
        return r < 5 ? yellow : r < 10 ? light_red : red;
    });
    for (int k = 0; k < 5; ++k)
        draw_note(c, x0 + 14 + k * 8, y0 + 30, k % 2 ? light_green : light_cyan);
    c.line(x0 + 5, y0 + 12, x0 + 12, y0 + 12, brown);
    c.line(x1 - 12, y0 + 12, x1 - 5, y0 + 12, brown);
}

void draw_banner(Canvas& c) {
    constexpr auto x0 = display::banner_area.x1, y0 = display::banner_area.y1,
                   x1 = display::banner_area.x2;
    c.rect(x0, y0, x1, display::banner_area.y2, black);
    // A stave line with notes riding on it, and a diamond at either end.
    for (int x = x0 + 6; x <= x1 - 6; ++x)
        c.px(x, y0 + 2, (x / 2) % 2 ? brown : dark_grey);
    static constexpr int note_colours[] = {yellow, light_red, light_cyan, light_green};
    int k = 0;
    for (int x = x0 + 10; x + 4 <= x1 - 8; x += 12, ++k)
        draw_note(c, x, y0, note_colours[k % 4]);
    for (int cx : {x0 + 2, x1 - 2}) {
        c.px(cx, y0, yellow), c.px(cx, y0 + 4, yellow);
        c.rect(cx - 1, y0 + 1, cx + 1, y0 + 3, yellow);
        c.rect(cx - 2, y0 + 2, cx + 2, y0 + 2, light_red);
    }
}

// ---------------------------------------------------------------- checks

int failures = 0;
void fail(const std::string& what) {
    std::fprintf(stderr, "paint-scene: %s\n", what.c_str());
    ++failures;
}

Box put_box(display::Sprite sprite) {
    const auto& s = display::info(sprite);
    return {s.put_x, s.put_y, s.put_x + s.x2 - s.x1, s.put_y + s.y2 - s.y1};
}

// A drawing with one feature changed must differ from the scene only inside that feature's place.
void check_confined(const Picture& scene, const Picture& variant, Box box, const char* what) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!box.contains(x, y) && scene.at(x, y) != variant.at(x, y)) {
                fail(std::string(what) + " changes pixel (" + std::to_string(x) + ", " +
                     std::to_string(y) + ") outside its place");
                return;
            }
}

bool dark_in_closing(int a) {
    return a == black || a == room_light || a == candle_light;
}

// The closing titles leave the scene as it is except the carve (black) and the closing figure;
// with the room light off, that must look just like the empty room.
void check_closing(const Picture& scene, const Picture& empty_room) {
    auto carved = [](int x, int y) {
        return display::carve_area.contains(x, y) && y <= display::carve_bottom(x);
    };
    const Box figure = put_box(display::Sprite::closing_figure);
    for (int y = display::sprite_sheet_area.y2 + 1; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (figure.contains(x, y)) continue;
            int shown = carved(x, y) ? int{black} : int{scene.at(x, y)};
            int room = empty_room.at(x, y);
            bool same = shown == room || (dark_in_closing(shown) && dark_in_closing(room));
            if (!same) {
                fail("after the performer leaves, (" + std::to_string(x) + ", " +
                     std::to_string(y) + ") still shows attribute " + std::to_string(shown));
                return;
            }
        }
}

// ---------------------------------------------------------------- assembly

Picture render(const Pose& pose) {
    Canvas c;
    draw_room(c);
    draw_stars(c);
    draw_performer(c, pose);
    return c.picture;
}

void copy_box(const Picture& from, int fx, int fy, Picture& to, const display::SpriteInfo& s) {
    for (int y = s.y1; y <= s.y2; ++y)
        for (int x = s.x1; x <= s.x2; ++x)
            to.at(x, y) = from.at(fx + x - s.x1, fy + y - s.y1);
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = argc > 1 ? argv[1] : "data/scene.png";
    using display::Sprite;

    Canvas empty;
    draw_room(empty);
    star_seed = 2024;
    draw_stars(empty);
    draw_left_guitar(empty);
    Picture closing = empty.picture;
    star_seed = 2024;
    Canvas room_only;
    draw_room(room_only);
    draw_stars(room_only);

    auto render_pose = [](const Pose& pose) {
        star_seed = 2024;
        return render(pose);
    };
    const Pose base;
    Picture scene = render_pose(base);

    struct Variant {
        Sprite sprite;
        Pose pose;
    };
    std::vector<Variant> variants = {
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

    check_closing(scene, closing);
    Canvas finished{scene};
    finished.rect(0, 0, W - 1, display::sprite_sheet_area.y2, black);
    draw_caption(finished);
    draw_banner(finished);
    for (const auto& v : variants) {
        const auto& s = display::info(v.sprite);
        Picture drawn = render_pose(v.pose);
        check_confined(scene, drawn, put_box(v.sprite), std::string(s.name).c_str());
        check_closing(drawn, closing);
        copy_box(drawn, s.put_x, s.put_y, finished.picture, s);
    }
    const auto& figure = display::info(Sprite::closing_figure);
    check_confined(room_only.picture, closing, put_box(Sprite::closing_figure),
                   "the closing figure");
    copy_box(closing, figure.put_x, figure.put_y, finished.picture, figure);
    for (const auto& broken : velvetreel::picture::broken_rules(finished.picture))
        fail(velvetreel::picture::describe(broken));

    if (failures > 0) {
        std::fprintf(stderr, "paint-scene: %d rule(s) broken, %s not written\n", failures,
                     out.c_str());
        return 1;
    }
    try {
        velvetreel::picture::write_whole_file(out,
                                              velvetreel::picture::encode_png(finished.picture));
    } catch (const velvetreel::picture::PictureError& error) {
        std::fprintf(stderr, "paint-scene: %s\n", error.what());
        return 1;
    }
    std::printf("%d stars in the twinkle band\n", star_count);
    std::printf("wrote %s\n", out.c_str());
    return 0;
}
