// The look of a 1980s colour monitor showing a 200-line mode, drawn on the processor: each source
// row a horizontal beam with dark gaps between (scanlines, only where the picture has three or
// more output rows per source row; below that they would beat), the beam a little wider for
// bright colours so that they glow into the gaps, a soft horizontal blend with a faint bloom of
// bright pixels into darker neighbours, and a faint aperture mask of red, green and blue stripes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/picture/scaler.hpp"

namespace velvetreel::host {

class CrtFilter final : public PictureScaler {
  public:
    // Output rows per source row from which the scanlines are drawn.
    static constexpr double scanline_min_scale = 3.0;
    // Output columns per source column (of the 320-pixel screen) from which the mask is drawn.
    static constexpr int mask_min_width = 3 * 320;

    void prepare(Size source, Size output) override;
    Span rows_touching(Span sources) const override { return row_reach_.touching(sources); }
    Span columns_touching(Span sources) const override {
        // The bloom reads one source column on each side.
        return column_reach_.touching(sources, 1);
    }
    void scale(const std::uint32_t* in, std::uint32_t* out, int out_pitch,
               const Rect& area) override;
    using PictureScaler::scale;

    bool scanlines() const { return scanlines_; }
    bool mask() const { return mask_; }

    // Which way the lighting runs: the processor's vector path or the plain one; both give
    // the same pixels. For tests and the benchmark.
    void use_vector_path(bool on) { vector_path_ = on && vector_path_available(); }
    static bool vector_path_available();

  private:
    static constexpr int levels = 64;
    // The light of one beam at one output row, for a channel of value v:
    // v * (a + b * v / 256), a and b in 1/16384. Per stripe colour, for two neighbouring
    // pixels laid out as they are in memory (blue, green, red, alpha, twice): variant s starts
    // on a column whose stripe is s (0 red, 1 green, 2 blue).
    struct Beam {
        alignas(16) std::array<std::array<std::int16_t, 8>, 3> a{};
        alignas(16) std::array<std::array<std::int16_t, 8>, 3> b{};
        bool lights = false;  // whether any value gives this beam any light
    };
    struct RowPlan {
        int near = 0;        // the source row whose beam lights this row most
        int far = 0;         // the neighbouring beam's row, or `near` when it adds nothing
        int near_level = 0;  // index into near_beams_
        int far_level = -1;  // index into far_beams_, -1 when the far beam adds nothing
    };

    void build_beams();
    // Columns first..last of one source row, each brightened towards its brighter neighbours.
    void bloom_row(const std::uint32_t* row, std::uint32_t* out, int first, int last) const;
    // One output row's columns x0..x1-1: row `a` through beam `near`, plus row `b` through
    // `far` when there is one.
    void light_row(const std::uint32_t* a, const std::uint32_t* b, const Beam& near,
                   const Beam* far, std::uint32_t* target, int x0, int x1) const;

    bool prepared_ = false;
    bool scanlines_ = false;
    bool mask_ = false;
    bool vector_path_ = vector_path_available();
    std::vector<Tap> columns_;
    AxisReach column_reach_;
    AxisReach row_reach_;
    std::vector<RowPlan> rows_;
    std::vector<Beam> near_beams_;
    std::vector<Beam> far_beams_;
    std::vector<std::uint32_t> bloomed_;  // one source row after the bloom
    std::vector<std::uint32_t> widened_;  // source rows at the output's width
};

}  // namespace velvetreel::host
