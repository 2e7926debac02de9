/*
 * Works out where the PC's picture goes in an output of a given size, and how large the window
 * starts. A PictureShape pairs the source size with the height of one source pixel relative to its
 * width, so graphics and text modes share the same fitting code. It is arithmetic on its arguments
 * alone, with no state kept.
 */
#include "host/window/layout.hpp"

#include <algorithm>
#include <cmath>

#include "pc/render.hpp"
#include "pc/video.hpp"

namespace velvetreel::host::window {

namespace {

constexpr double monitor_pixel_height = 1.2;  // 320 x 200 on a 4:3 tube
constexpr int default_scale = 3;

// Rounds to whole output rows for one source pixel, at least one: at a pixel height of 1.2, 3
// columns give 4 rows (3.6) and 4 give 5 (4.8).
int rows_for(int columns_per_pixel, double pixel_height) {
    return std::max(1, static_cast<int>(std::lround(columns_per_pixel * pixel_height)));
}

Rect centred(Size output, int width, int height) {
    return {(output.width - width) / 2, (output.height - height) / 2, width, height};
}

}  // namespace

PictureShape graphics_shape(bool aspect) {
    return {{pc::screen_width, pc::screen_height}, aspect ? monitor_pixel_height : 1.0};
}

PictureShape text_shape(bool aspect) {
    // 640 across in the same width as 320: each pixel half as wide.
    return {{pc::text_image_width, pc::text_image_height}, aspect ? 2 * monitor_pixel_height : 2.0};
}

Rect fit_picture(Size output, const PictureShape& shape, bool integer_scale) {
    if (output.width <= 0 || output.height <= 0 || shape.source.width <= 0 ||
        shape.source.height <= 0)
        return {};
    // Takes the largest whole scale that fits. For 320 x 200 at 1.2 in 1920 x 1080, n = 4 gives
    // 1280 x 1000 and n = 5 would need 1200 rows, so 4 wins. If not even 1 fits, the fractional
    // fit below is used.
    if (integer_scale) {
        int best = 0;
        for (int n = 1;; ++n) {
            const int width = n * shape.source.width;
            const int height = rows_for(n, shape.pixel_height) * shape.source.height;
            if (width > output.width || height > output.height) break;
            best = n;
        }
        if (best > 0)
            return centred(output, best * shape.source.width,
                           rows_for(best, shape.pixel_height) * shape.source.height);
    }
    const double picture_width = shape.source.width;
    const double picture_height = shape.source.height * shape.pixel_height;
    // The tighter direction sets the scale: in the same output, min(6, 4.5) gives 1440 x 1080. The
    // clamps keep rounding from exceeding the output or reaching zero.
    const double scale = std::min(output.width / picture_width, output.height / picture_height);
    const int width =
        std::clamp(static_cast<int>(std::lround(picture_width * scale)), 1, output.width);
    const int height =
        std::clamp(static_cast<int>(std::lround(picture_height * scale)), 1, output.height);
    return centred(output, width, height);
}

Size prescale_factors(const Rect& picture, Size source) {
    if (source.width <= 0 || source.height <= 0) return {1, 1};
    return {std::max(1, picture.width / source.width), std::max(1, picture.height / source.height)};
}

// The size comparisons are needed because a picture of zero width or height would pass the
// remainder tests.
bool whole_multiple(const Rect& picture, Size source) {
    return source.width > 0 && source.height > 0 && picture.width % source.width == 0 &&
           picture.height % source.height == 0 && picture.width >= source.width &&
           picture.height >= source.height;
}

Size initial_window_size(int scale, bool aspect, Size desktop) {
    const PictureShape shape = graphics_shape(aspect);
    const double height_per_scale = shape.source.height * shape.pixel_height;
    int n = scale > 0 ? scale : default_scale;
    auto size_at = [&](int k) {
        return Size{k * shape.source.width, static_cast<int>(std::lround(k * height_per_scale))};
    };
    // Steps down until the window fits: scale 5 with aspect is 1600 x 1200, too tall for 1920 x
    // 1080, so it becomes 4, 1280 x 960. A desktop size of zero skips the check, and scale 1 is
    // kept even if too large.
    while (n > 1 && desktop.width > 0 && desktop.height > 0 &&
           (size_at(n).width > desktop.width || size_at(n).height > desktop.height))
        --n;
    return size_at(n);
}

}  // namespace velvetreel::host::window
