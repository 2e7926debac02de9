// The screen's picture scaled on the processor to its size on the window: nearest, linear,
// sharp (enlarged by whole pixels, then fitted with a linear blend) and the CRT look. Every
// scaler can redo one rectangle of its output alone, so a refresh pays only for what changed.
#pragma once

#include <cstdint>
#include <vector>

#include "host/picture/layout.hpp"

namespace velvetreel::host {

class PictureScaler {
  public:
    virtual ~PictureScaler() = default;

    // Sets up the scaling of `source` pixels to `output` pixels (cheap when they are unchanged).
    virtual void prepare(Size source, Size output) = 0;
    Size source() const { return source_; }
    Size output() const { return output_; }

    // The output rows (columns) whose pixels depend on the source rows (columns) `sources`.
    virtual Span rows_touching(Span sources) const = 0;
    virtual Span columns_touching(Span sources) const = 0;

    // `in`: source().width x source().height pixels, 0xAARRGGBB, rows packed. `out`: the
    // output's pixel (0, 0), rows `out_pitch` pixels apart; only `area` of it is written.
    virtual void scale(const std::uint32_t* in, std::uint32_t* out, int out_pitch,
                       const Rect& area) = 0;
    void scale(const std::uint32_t* in, std::uint32_t* out, int out_pitch) {
        scale(in, out, out_pitch, {0, 0, output_.width, output_.height});
    }

  protected:
    Size source_;
    Size output_;
};

// Where an output column or row takes its colour: `first`, blended towards `second` by
// `weight` / 256.
struct Tap {
    int first = 0;
    int second = 0;
    std::uint32_t weight = 0;
};

// a + (b - a) * weight / 256 in each 8-bit channel, rounded, two channels at a time.
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    constexpr std::uint32_t half = 0x00800080u;
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t red_blue =
        (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + half) >> 8) & 0x00FF00FFu;
    const std::uint32_t alpha_green =
        ((((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight + half) >> 8) &
        0x00FF00FFu;
    return red_blue | (alpha_green << 8);
}

// The taps of one axis. Sharp: the source enlarged by the whole multiple that fits, then each
// output pixel's centre sampled linearly (weights in 1/256); linear: each centre sampled
// linearly in the source, weights in 1/128; nearest: the source pixel each centre falls in.
// Nearest and linear step through the source in 16.16 fixed point as SDL's own stretch does,
// so that they give the pixels SDL's renderer gave.
enum class Smoothing { nearest, linear, sharp };
std::vector<Tap> axis_taps(int source, int output, Smoothing smoothing);
// Enlarged `factor` times by whole pixels, then sampled linearly (sharp: the largest factor
// that fits; linear: 1).
std::vector<Tap> enlarge_then_blend_taps(int source, int output, int factor);

// For each source pixel of an axis, the first and last output pixels that read it.
class AxisReach {
  public:
    void prepare(const std::vector<Tap>& taps, int source);
    // The outputs that read any of `sources` (clamped to the axis), widened by `spread`
    // source pixels on each side.
    Span touching(Span sources, int spread = 0) const;

  private:
    std::vector<int> first_;
    std::vector<int> last_;
};

class Scaler final : public PictureScaler {
  public:
    explicit Scaler(Smoothing smoothing) : smoothing_(smoothing) {}
    Smoothing smoothing() const { return smoothing_; }

    void prepare(Size source, Size output) override;
    Span rows_touching(Span sources) const override { return row_reach_.touching(sources); }
    Span columns_touching(Span sources) const override { return column_reach_.touching(sources); }
    void scale(const std::uint32_t* in, std::uint32_t* out, int out_pitch,
               const Rect& area) override;
    using PictureScaler::scale;

  private:
    // Linear: down between two rows first, then across between two columns, each step
    // rounded down, as SDL's stretch blends.
    void scale_linear(const std::uint32_t* in, std::uint32_t* out, int out_pitch, int x0, int x1,
                      int y0, int y1);

    Smoothing smoothing_;
    bool prepared_ = false;
    std::vector<Tap> columns_;
    std::vector<Tap> rows_;
    AxisReach column_reach_;
    AxisReach row_reach_;
    std::vector<std::uint32_t> widened_;  // source rows at the output's width
    std::vector<std::uint64_t> down_;     // linear: one row blended down, a column a lane set
};

}  // namespace velvetreel::host
