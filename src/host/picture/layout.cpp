/*
 * Works out, from sizes alone, where a source image of a given pixel shape lands in an output
 * area. The two shape functions pair a mode's size with its pixel height, fit_picture turns that
 * pair into a centred rectangle, and prescale_factors and whole_multiple compare such a rectangle
 * with the source. initial_window_size goes the other way, from a scale to a size. No state is
 * kept, so calls may come in any order.
 */
#include "host/picture/layout.hpp"

#include <algorithm>
#include <cmath>

#include "pc/render.hpp"
#include "pc/video.hpp"

namespace velvetreel::host {

namespace {

constexpr double monitor_pixel_height = 1.2;  // 320 x 200 on a 4:3 tube
constexpr int default_scale = 3;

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
    if (integer_scale) {
        // A whole number of output rows per source row, and the width the shape needs.
        const double width_per_height =
            shape.source.width / (shape.source.height * shape.pixel_height);
        int best = 0;
        // Ends because the height grows with n while the output stays fixed. For 320 x 200 with
        // pixels 1.2 high in 1920 x 1080, n = 5 gives 1333 x 1000 and n = 6 is too tall, so best
        // is 5.
        for (int n = 1;; ++n) {
            const int height = n * shape.source.height;
            const auto width = static_cast<int>(std::lround(height * width_per_height));
            if (width > output.width || height > output.height) break;
            best = n;
        }
        if (best > 0) {
            const int height = best * shape.source.height;
            return centred(output, static_cast<int>(std::lround(height * width_per_height)),
                           height);
        }
    }
    const double picture_width = shape.source.width;
    const double picture_height = shape.source.height * shape.pixel_height;
    // The tighter axis decides. The clamps below keep rounding from giving 0 or exceeding the
    // output.
    const double scale = std::min(output.width / picture_width, output.height / picture_height);
    const int width =
        std::clamp(static_cast<int>(std::lround(picture_width * scale)), 1, output.width);
    const int height =
        std::clamp(static_cast<int>(std::lround(picture_height * scale)), 1, output.height);
    return centred(output, width, height);
}

Size prescale_factors(const Rect& picture, Size source) {
    if (source.width <= 0 || source.height <= 0) return {1, 1};
    // Division rounds down: a 1333 x 1000 picture of 320 x 200 gives 4 x 5.
    return {std::max(1, picture.width / source.width), std::max(1, picture.height / source.height)};
}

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
    // A desktop size of zero skips the shrinking. With the aspect on, 3 gives 960 x 720; an 800 x
    // 600 desktop brings it to 2, 640 x 480.
    while (n > 1 && desktop.width > 0 && desktop.height > 0 &&
           (size_at(n).width > desktop.width || size_at(n).height > desktop.height))
        --n;
    return size_at(n);
}

}  // namespace velvetreel::host
