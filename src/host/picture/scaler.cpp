/*
 * Resizes 32-bit images by working out once, for each output column and row, which one or two
 * source pixels it reads and in what proportion. Scaler::prepare must run before scale: it builds
 * these taps for both axes, the reach tables that map source pixels back to output ones, and the
 * working buffers. scale then redraws only the requested area, widening source rows and blending
 * them down, or, for linear smoothing, handing over to scale_linear, which blends down first. Both
 * paths write to buffers held in the object, so one Scaler cannot run two scale calls at once.
 */
#include "host/picture/scaler.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velvetreel::host {

// Weights are the share of `second`: in 1/128 for linear, in 1/256 for the enlarge-then-blend
// taps. A weight of 0 means `first` alone, and `second` then repeats it, so that the reach tables
// count no pixel that adds nothing.
std::vector<Tap> axis_taps(int source, int output, Smoothing smoothing) {
    std::vector<Tap> result(static_cast<std::size_t>(std::max(output, 0)));
    if (source <= 0 || output <= 0) return result;
    if (smoothing == Smoothing::nearest) {
        // The centre of each output pixel, in 16.16 fixed point as SDL's stretch steps it, so
        // that the picture is the one SDL's renderer drew.
        const std::uint64_t step = (static_cast<std::uint64_t>(source) << 16) / output;
        // For 2 source pixels over 3 outputs the step is 43690 and the centres 21845, 65535 and
        // 109225, which pick pixels 0, 0 and 1.
        for (int o = 0; o < output; ++o) {
            const auto at =
                static_cast<int>((step / 2 + step * static_cast<std::uint64_t>(o)) >> 16);
            const int s = std::min(at, source - 1);
            result[static_cast<std::size_t>(o)] = {s, s, 0};
        }
        return result;
    }
    if (smoothing == Smoothing::linear) {
        // The first output centre at half a step, less half a pixel; outside the source's
        // first and last centres the edge pixel alone.
        const auto step = static_cast<std::int64_t>((static_cast<std::uint64_t>(source) << 16) /
                                                    static_cast<std::uint64_t>(output));
        const std::int64_t start = (step + 1) / 2 - 0x8000;
        // For 2 source pixels over 4 outputs the step is 32768 and the start -16384: the outputs
        // are pixel 0 alone, blends with 32/128 and 96/128 of pixel 1, then pixel 1 alone.
        for (int o = 0; o < output; ++o) {
            const std::int64_t at = start + step * o;
            Tap& tap = result[static_cast<std::size_t>(o)];
            const auto index = static_cast<int>(at >> 16);
            if (at < 0 || source < 2) {
                tap = {0, 0, 0};
            } else if (index > source - 2) {
                // Catches the last source pixel, so that index + 1 below stays inside the source.
                tap = {source - 1, source - 1, 0};
            } else {
                const auto fraction = static_cast<std::uint32_t>((at >> 9) & 127);
                tap = {index, fraction == 0 ? index : index + 1, fraction};
            }
        }
        return result;
    }
    // The whole factor is rounded down, and is 1 when the picture shrinks.
    return enlarge_then_blend_taps(source, output, std::max(1, output / source));
}

std::vector<Tap> enlarge_then_blend_taps(int source, int output, int factor) {
    std::vector<Tap> result(static_cast<std::size_t>(std::max(output, 0)));
    if (source <= 0 || output <= 0) return result;
    factor = std::max(1, factor);
    const int enlarged = source * factor;
    // Only outputs that straddle a border between source pixels are blended. With 2 source pixels,
    // 5 outputs and factor 2, output 1 lies at 0.7, between two copies of pixel 0, and stays
    // plain; output 2 lies at 1.5, between copies of pixels 0 and 1, and gets weight 128.
    for (int o = 0; o < output; ++o) {
        // The centre of output pixel o, in the enlarged picture's pixels.
        const double at = (o + 0.5) * enlarged / output - 0.5;
        const int low = std::clamp(static_cast<int>(std::floor(at)), 0, enlarged - 1);
        const int high = std::min(low + 1, enlarged - 1);
        const double fraction = std::clamp(at - low, 0.0, 1.0);
        Tap& tap = result[static_cast<std::size_t>(o)];
        tap.first = low / factor;
        tap.second = high / factor;
        tap.weight =
            tap.first == tap.second ? 0 : static_cast<std::uint32_t>(std::lround(fraction * 256));
        if (tap.weight == 0) tap.second = tap.first;
        // A fraction that rounds up to 256 is wholly the second pixel, so it becomes a plain tap
        // that scale can copy.
        if (tap.weight >= 256) tap.first = tap.second, tap.weight = 0;
    }
    return result;
}

// Turns the taps round: for each source pixel, the first and last output that read it. In the
// linear case of 2 pixels over 4 outputs, pixel 0 reaches outputs 0 to 2 and pixel 1 reaches 1 to
// 3. A pixel no output reads, as when shrinking, keeps -1.
void AxisReach::prepare(const std::vector<Tap>& taps, int source) {
    const auto n = static_cast<std::size_t>(std::max(source, 0));
    first_.assign(n, -1);
    last_.assign(n, -1);
    for (int o = 0; o < static_cast<int>(taps.size()); ++o) {
        const Tap& tap = taps[static_cast<std::size_t>(o)];
        for (const int s : {tap.first, tap.second}) {
            if (s < 0 || s >= source) continue;
            const auto i = static_cast<std::size_t>(s);
            if (first_[i] < 0 || o < first_[i]) first_[i] = o;
            last_[i] = std::max(last_[i], o);
        }
    }
}

// Gives one run covering the reach of all the sources, widened by `spread` on each side and cut to
// the axis; it is empty when no output reads them.
Span AxisReach::touching(Span sources, int spread) const {
    const int count = static_cast<int>(first_.size());
    const int from = std::max(0, sources.first - spread);
    const int to = std::min(count - 1, sources.last + spread);
    Span result{0, -1};
    bool any = false;
    for (int s = from; s <= to; ++s) {
        const auto i = static_cast<std::size_t>(s);
        if (first_[i] < 0) continue;
        result.first = any ? std::min(result.first, first_[i]) : first_[i];
        result.last = any ? std::max(result.last, last_[i]) : last_[i];
        any = true;
    }
    return result;
}

void Scaler::prepare(Size source, Size output) {
    // Repeated calls with unchanged sizes cost nothing.
    if (prepared_ && source == source_ && output == output_) return;
    prepared_ = true;
    source_ = source;
    output_ = output;
    columns_ = axis_taps(source.width, output.width, smoothing_);
    rows_ = axis_taps(source.height, output.height, smoothing_);
    column_reach_.prepare(columns_, source.width);
    row_reach_.prepare(rows_, source.height);
    // One row of output width per source row, so that scale can index it by source row directly.
    widened_.assign(static_cast<std::size_t>(std::max(0, source.height)) *
                        static_cast<std::size_t>(std::max(0, output.width)),
                    0);
    down_.assign(static_cast<std::size_t>(std::max(0, source.width)), 0);
}

void Scaler::scale(const std::uint32_t* in, std::uint32_t* out, int out_pitch, const Rect& area) {
    // Cut to the output, since the coordinates index the taps and buffers directly.
    const int x0 = std::max(0, area.x);
    const int x1 = std::min(output_.width, area.x + area.width);
    const int y0 = std::max(0, area.y);
    const int y1 = std::min(output_.height, area.y + area.height);
    if (x0 >= x1 || y0 >= y1) return;
    // Linear taps weigh in 1/128 and the path below works in 1/256, so they must not fall through
    // to it.
    if (smoothing_ == Smoothing::linear) {
        scale_linear(in, out, out_pitch, x0, x1, y0, y1);
        return;
    }
    const auto width = static_cast<std::size_t>(output_.width);
    const auto span = static_cast<std::size_t>(x1 - x0);

    // Each source row the area's rows read, at the output's width (only the area's columns).
    int first_row = source_.height;
    int last_row = -1;
    for (int y = y0; y < y1; ++y) {
        const Tap& tap = rows_[static_cast<std::size_t>(y)];
        first_row = std::min(first_row, tap.first);
        last_row = std::max(last_row, tap.second);
    }
    // Each source row is widened once, however many output rows show it. Columns outside the area
    // keep whatever an earlier call left, so nothing below may read them.
    for (int r = first_row; r <= last_row; ++r) {
        const std::uint32_t* row = in + static_cast<std::size_t>(r) * source_.width;
        std::uint32_t* widened = widened_.data() + static_cast<std::size_t>(r) * width;
        for (int x = x0; x < x1; ++x) {
            const Tap& tap = columns_[static_cast<std::size_t>(x)];
            widened[x] = tap.weight == 0 ? row[tap.first]
                                         : blend(row[tap.first], row[tap.second], tap.weight);
        }
    }
    for (int y = y0; y < y1; ++y) {
        const Tap& tap = rows_[static_cast<std::size_t>(y)];
        // `out` is the output's pixel (0, 0), not the area's corner, and the pitch counts pixels,
        // not bytes.
        std::uint32_t* target = out + static_cast<std::size_t>(y) * out_pitch + x0;
        const std::uint32_t* first =
            widened_.data() + static_cast<std::size_t>(tap.first) * width + x0;
        if (tap.weight == 0) {
            std::memcpy(target, first, span * sizeof(std::uint32_t));
            continue;
        }
        const std::uint32_t* second =
            widened_.data() + static_cast<std::size_t>(tap.second) * width + x0;
        for (std::size_t x = 0; x < span; ++x)
            target[x] = blend(first[x], second[x], tap.weight);
    }
}

namespace {

// The four 8-bit channels of a pixel, each in a 16-bit lane.
inline std::uint64_t lanes(std::uint32_t pixel) {
    // 0xAARRGGBB becomes 0x0000AARR0000GGBB, then 0x00AA00RR00GG00BB, which leaves each channel 8
    // spare bits for the multiplication.
    std::uint64_t p = pixel;
    p = (p | (p << 16)) & 0x0000FFFF0000FFFFull;
    return (p | (p << 8)) & 0x00FF00FF00FF00FFull;
}

}  // namespace

void Scaler::scale_linear(const std::uint32_t* in, std::uint32_t* out, int out_pitch, int x0,
                          int x1, int y0, int y1) {
    // As SDL blends: down first, in 1/128 and kept whole (each channel at most 128 * 255, a
    // 16-bit lane), then across, and only then back to 8 bits, rounded down. The blend down is
    // made once a source column for each output row.
    constexpr std::uint64_t every_other = 0x0000FFFF0000FFFFull;
    const auto source_width = static_cast<std::size_t>(source_.width);
    // Linear taps never step backwards along the axis, so the area's first and last columns bound
    // every source column it reads.
    const int first_column = columns_[static_cast<std::size_t>(x0)].first;
    const int last_column = columns_[static_cast<std::size_t>(x1 - 1)].second;
    for (int y = y0; y < y1; ++y) {
        const Tap& row = rows_[static_cast<std::size_t>(y)];
        const std::uint32_t* upper = in + static_cast<std::size_t>(row.first) * source_width;
        const std::uint32_t* lower = in + static_cast<std::size_t>(row.second) * source_width;
        const std::uint64_t keep_row = 128 - row.weight;
        for (int c = first_column; c <= last_column; ++c)
            down_[static_cast<std::size_t>(c)] =
                lanes(upper[c]) * keep_row + lanes(lower[c]) * row.weight;
        std::uint32_t* target = out + static_cast<std::size_t>(y) * out_pitch;
        for (int x = x0; x < x1; ++x) {
            const Tap& column = columns_[static_cast<std::size_t>(x)];
            const std::uint64_t left = down_[static_cast<std::size_t>(column.first)];
            const std::uint64_t right = down_[static_cast<std::size_t>(column.second)];
            // A sum reaches at most 128 * 128 * 255, well within 32 bits; shifting by 14 takes out
            // both factors of 128, and the mask drops the bits that the upper lane shifts into the
            // lower.
            const std::uint64_t keep = 128 - column.weight;
            // Blue and red, then green and alpha, each in a 32-bit lane for the sum.
            const std::uint64_t even =
                (((left & every_other) * keep + (right & every_other) * column.weight) >> 14) &
                0x000000FF000000FFull;
            const std::uint64_t odd = ((((left >> 16) & every_other) * keep +
                                        ((right >> 16) & every_other) * column.weight) >>
                                       14) &
                                      0x000000FF000000FFull;
            // Puts the channels back in order: blue and red from `even`, green and alpha from
            // `odd`.
            target[x] = static_cast<std::uint32_t>((even & 0xFF) | (odd & 0xFF) << 8 |
                                                   (even >> 32) << 16 | (odd >> 32) << 24);
        }
    }
}

}  // namespace velvetreel::host
