// Where the picture goes in the window: its shape, the letterbox, whole-multiple scaling, and
// the size the window opens at. Plain arithmetic, so it is tested without a window.
#pragma once

#include "host/picture/picture_geometry.hpp"

namespace velvetreel::host {

// A run of rows or columns, both ends included; empty when `last` < `first`.
struct Span {
    int first = 0;
    int last = -1;
    bool empty() const { return last < first; }
    friend bool operator==(const Span&, const Span&) = default;
};

// A picture of the screen as the monitor showed it: `source` pixels, each `pixel_height` times
// as tall as it is wide.
struct PictureShape {
    Size source;
    double pixel_height = 1.0;
};

// The 320 x 200 graphics screen and the 640 x 200 text screen. With the aspect on both fill a
// 4:3 monitor; with it off the pixels of the graphics screen are square and the text screen's
// rows are doubled, as the adapter scanned them, so both modes keep one shape.
PictureShape graphics_shape(bool aspect);
PictureShape text_shape(bool aspect);

// The largest rectangle of the picture's shape that fits `output`, centred. With
// `integer_scale`, each source row becomes a whole number of output rows and the width is what
// the shape needs (whole pixels across too when the pixels are square); when not even one
// output row per source row fits, the plain fit is used.
Rect fit_picture(Size output, const PictureShape& shape, bool integer_scale);

// Sharp-bilinear: the whole multiple of the source, per axis, that the picture is first
// enlarged to with nearest-neighbour before the linear fit to `picture`. At least 1 x 1.
Size prescale_factors(const Rect& picture, Size source);

// Whether `picture` shows each source pixel as a whole number of output pixels.
bool whole_multiple(const Rect& picture, Size source);

// The window's first size: `scale` times the graphics screen in its shape (0: three times),
// made smaller until it fits `desktop`, never below once.
Size initial_window_size(int scale, bool aspect, Size desktop);

}  // namespace velvetreel::host
