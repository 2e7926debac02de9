// Sharp-bilinear on the processor: the picture enlarged by whole pixels, then fitted with a
// linear blend, in one pass. Used where the renderer itself runs on the processor, whose linear
// stretch of the whole window costs several times as much. Most output rows and columns come
// from one source pixel; only those that straddle a pixel edge are blended.
#pragma once

#include <cstdint>
#include <vector>

#include "host/window/layout.hpp"

namespace velvetreel::host::window {

class SharpScaler {
  public:
    // Sets up the scaling of `source` pixels to `output` pixels.
    void prepare(Size source, Size output);
    Size source() const { return source_; }
    Size output() const { return output_; }

    // `in`: source().width x source().height pixels, 0xAARRGGBB, rows packed. `out`: output()
    // pixels, rows `out_pitch` pixels apart.
    void scale(const std::uint32_t* in, std::uint32_t* out, int out_pitch);

  private:
    // Where an output column or row takes its colour: `first`, blended towards `second` by
    // `weight` / 256.
    struct Tap {
        int first = 0;
        int second = 0;
        std::uint32_t weight = 0;
    };
    static std::vector<Tap> taps(int source, int output);

    Size source_;
    Size output_;
    std::vector<Tap> columns_;
    std::vector<Tap> rows_;
    std::vector<std::uint32_t> widened_;  // each source row at the output's width
};

}  // namespace velvetreel::host::window
