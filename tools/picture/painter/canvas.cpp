/*
 * Draws filled shapes and lines into a picture of one-byte attributes. Each shape works out its
 * pixels and hands them to put, which drops those outside the canvas, so shapes may hang over the
 * edges. Later shapes cover earlier ones. dither draws nothing itself: it tells a caller whether a
 * pixel belongs to a pattern of a given density.
 */
#include "painter/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velvetreel::painter {

void Canvas::put(int x, int y, int attribute) {
    if (x >= 0 && y >= 0 && x < width && y < height)
        picture.at(x, y) = static_cast<std::uint8_t>(attribute);
}

// Outside the canvas the answer is -1, which no stored byte can equal.
int Canvas::at(int x, int y) const {
    return (x >= 0 && y >= 0 && x < width && y < height) ? picture.at(x, y) : -1;
}

// Both corners are painted; corners given in the wrong order paint nothing.
void Canvas::rect(int x1, int y1, int x2, int y2, int attribute) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            put(x, y, attribute);
}

// The box is one pixel wider on each side because the casts cut off fractions. With cx = 10 and rx
// = 2.5, x runs from 6 to 13, and 8 to 12 pass on the row through the centre.
void Canvas::ellipse(double cx, double cy, double rx, double ry, int attribute) {
    for (int y = static_cast<int>(cy - ry) - 1; y <= static_cast<int>(cy + ry) + 1; ++y)
        for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
            double dx = (x - cx) / rx, dy = (y - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) put(x, y, attribute);
        }
}

void Canvas::line(int x0, int y0, int x1, int y1, int attribute) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    for (;;) {
        put(x0, y0, attribute);
        if (x0 == x1 && y0 == y1) break;
        // Both tests use this one copy, so the first step's change to err cannot sway the second.
        // From (0, 0) to (3, 1) the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

void Canvas::thick_line(int x0, int y0, int x1, int y1, int thickness, int attribute) {
    bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    for (int k = 0; k < thickness; ++k) {
        // Thickness 3 gives offsets -1, 0, 1, and 4 gives -2 to 1. Steep lines are shifted
        // sideways and flat ones up and down, so the copies lie side by side.
        int o = k - thickness / 2;
        if (steep)
            line(x0 + o, y0, x1 + o, y1, attribute);
        else
            line(x0, y0 + o, x1, y1 + o, attribute);
    }
}

void Canvas::polygon(const std::vector<std::pair<double, double>>& points, int attribute) {
    double top = 1e9, bottom = -1e9;
    for (auto [x, y] : points)
        top = std::min(top, y), bottom = std::max(bottom, y);
    for (int y = static_cast<int>(std::floor(top)); y <= static_cast<int>(std::ceil(bottom)); ++y) {
        std::vector<double> xs;
        double cy = y + 0.5;
        for (std::size_t i = 0; i < points.size(); ++i) {
            auto [xa, ya] = points[i];
            auto [xb, yb] = points[(i + 1) % points.size()];
            // One end counts and the other does not, so a corner exactly on cy is not counted
            // twice along a side. Level edges never match, which keeps yb - ya from being zero.
            if ((ya <= cy && yb > cy) || (yb <= cy && ya > cy))
                xs.push_back(xa + (cy - ya) * (xb - xa) / (yb - ya));
        }
        std::sort(xs.begin(), xs.end());
        // Crossings pair up as entry and exit, and a pixel is painted when its centre lies between
        // them: 2.0 and 5.0 paint x = 2 to 4.
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = static_cast<int>(std::ceil(xs[i] - 0.5));
                 x <= static_cast<int>(std::floor(xs[i + 1] - 0.5)); ++x)
                put(x, y, attribute);
    }
}

// Density 0 lets no pixel through, 1 lets all through, and 0.5 passes the cells 0 to 7, half of
// each 4 x 4 block.
bool dither(int x, int y, double density) {
    static constexpr int bayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (bayer[y & 3][x & 3] + 0.5) / 16.0 < density;
}

}  // namespace velvetreel::painter
