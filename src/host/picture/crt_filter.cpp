#include "host/picture/crt_filter.hpp"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELVETREEL_CRT_SSSE3 1
#include <immintrin.h>
#else
#define VELVETREEL_CRT_SSSE3 0
#endif

namespace velvetreel::host {

namespace {

// The beam's height (a Gaussian's sigma, in source rows) for a dark and for a full channel: a
// bright beam is wider and fills more of the gap to the next row.
constexpr double dark_beam_sigma = 0.25;
constexpr double bright_beam_sigma = 0.37;
// The mask stripes of the other two colours pass this much of a channel.
constexpr double mask_other_stripes = 0.85;
// How much of a brighter neighbour's excess a source pixel takes on.
constexpr std::uint32_t bloom_share_256 = 38;  // about 15 %
// Samples across one output row's height when its light is averaged.
constexpr int row_samples = 8;
constexpr double one = 16384.0;  // the coefficients' unit

// A beam `sigma` high at `distance` source rows from its centre, averaged over an output row
// `height` source rows tall, relative to a beam spread evenly over its row (so that a field of
// one colour keeps its brightness on average).
double beam_light(double distance, double height, double sigma) {
    double sum = 0;
    for (int k = 0; k < row_samples; ++k) {
        const double u = distance + height * ((k + 0.5) / row_samples - 0.5);
        sum += std::exp(-0.5 * (u / sigma) * (u / sigma));
    }
    return sum / row_samples / (sigma * std::sqrt(2 * 3.14159265358979));
}

std::int16_t coefficient(double value) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value * one), -32767L, 32767L));
}

std::uint32_t channel(std::uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFFu;
}

// The processor's rounding high multiply of two 16-bit numbers (x * y / 32768, rounded).
inline int rounded_high_product(int x, int y) {
    return (x * y + 0x4000) >> 15;
}

inline int saturated_16(int v) {
    return std::clamp(v, -32768, 32767);
}

// One channel's light from both beams, as the vector path computes it: each beam's v * c in
// 1/64, c = a + b * v / 256 in 1/16384, summed with 16-bit saturation, back to 0-255.
inline std::uint32_t channel_light(int near_v, int near_a, int near_b, int far_v, int far_a,
                                   int far_b) {
    const auto beam = [](int v, int a, int b) {
        const int scaled = v << 7;
        const int c = saturated_16(a + rounded_high_product(b, scaled));
        return rounded_high_product(scaled, c);
    };
    const int sum = saturated_16(beam(near_v, near_a, near_b) + beam(far_v, far_a, far_b));
    return static_cast<std::uint32_t>(std::clamp(sum >> 6, 0, 255));
}

#if VELVETREEL_CRT_SSSE3
__attribute__((target("ssse3"))) inline __m128i beam_light_8(__m128i values, const std::int16_t* a,
                                                             const std::int16_t* b) {
    const __m128i scaled = _mm_slli_epi16(values, 7);
    const __m128i c = _mm_adds_epi16(
        _mm_load_si128(reinterpret_cast<const __m128i*>(a)),
        _mm_mulhrs_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(b)), scaled));
    return _mm_mulhrs_epi16(scaled, c);
}

// Four pixels from x on, x's stripe being `stripe`.
__attribute__((target("ssse3"))) inline void light_4(const std::uint32_t* a, const std::uint32_t* b,
                                                     const auto& near, const auto* far,
                                                     std::uint32_t* target, int stripe) {
    const __m128i zero = _mm_setzero_si128();
    const int second = (stripe + 2) % 3;  // the stripe of the third of the four
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    __m128i low =
        beam_light_8(_mm_unpacklo_epi8(p, zero), near.a[stripe].data(), near.b[stripe].data());
    __m128i high =
        beam_light_8(_mm_unpackhi_epi8(p, zero), near.a[second].data(), near.b[second].data());
    if (far != nullptr) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        low = _mm_adds_epi16(low, beam_light_8(_mm_unpacklo_epi8(q, zero), far->a[stripe].data(),
                                               far->b[stripe].data()));
        high = _mm_adds_epi16(high, beam_light_8(_mm_unpackhi_epi8(q, zero), far->a[second].data(),
                                                 far->b[second].data()));
    }
    const __m128i pixels = _mm_packus_epi16(_mm_srai_epi16(low, 6), _mm_srai_epi16(high, 6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target),
                     _mm_or_si128(pixels, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
}
#endif

}  // namespace

bool CrtFilter::vector_path_available() {
#if VELVETREEL_CRT_SSSE3
    static const bool has_ssse3 = __builtin_cpu_supports("ssse3");
    return has_ssse3;
#else
    return false;
#endif
}

void CrtFilter::prepare(Size source, Size output) {
    if (prepared_ && source == source_ && output == output_) return;
    prepared_ = true;
    source_ = source;
    output_ = output;
    if (source.width <= 0 || source.height <= 0 || output.width <= 0 || output.height <= 0) {
        columns_.clear();
        rows_.clear();
        column_reach_.prepare(columns_, 0);
        row_reach_.prepare({}, 0);
        return;
    }
    const double rows_per_source_row = static_cast<double>(output.height) / source.height;
    scanlines_ = rows_per_source_row >= scanline_min_scale;
    mask_ = output.width >= mask_min_width;
    // Across, a beam is soft: half the whole multiple in hard pixels, then a linear blend.
    columns_ = enlarge_then_blend_taps(source.width, output.width,
                                       std::max(1, output.width / source.width / 2));
    column_reach_.prepare(columns_, source.width);
    build_beams();

    rows_.assign(static_cast<std::size_t>(output.height), {});
    std::vector<Tap> row_taps(static_cast<std::size_t>(output.height));
    if (scanlines_) {
        for (int y = 0; y < output.height; ++y) {
            const double at = (y + 0.5) / rows_per_source_row - 0.5;
            const int near = std::clamp(static_cast<int>(std::lround(at)), 0, source.height - 1);
            const double offset = at - near;
            const int far = std::clamp(near + (offset >= 0 ? 1 : -1), 0, source.height - 1);
            RowPlan& plan = rows_[static_cast<std::size_t>(y)];
            plan.near = near;
            plan.near_level =
                std::clamp(static_cast<int>(std::lround(std::abs(offset) / 0.5 * (levels - 1))), 0,
                           levels - 1);
            const bool far_lights =
                far != near && far_beams_[static_cast<std::size_t>(plan.near_level)].lights;
            plan.far = far_lights ? far : near;
            plan.far_level = far_lights ? plan.near_level : -1;
            row_taps[static_cast<std::size_t>(y)] = {near, plan.far, far_lights ? 1u : 0u};
        }
    } else {
        // Too few rows for scanlines: the rows are blended as the sharp scaler blends them.
        const std::vector<Tap> taps = axis_taps(source.height, output.height, Smoothing::sharp);
        for (int y = 0; y < output.height; ++y) {
            const Tap& tap = taps[static_cast<std::size_t>(y)];
            RowPlan& plan = rows_[static_cast<std::size_t>(y)];
            const int level = static_cast<int>(std::lround(tap.weight / 256.0 * (levels - 1)));
            plan.near = tap.first;
            plan.near_level = level;
            plan.far = level == 0 ? tap.first : tap.second;
            plan.far_level = level == 0 ? -1 : level;
            row_taps[static_cast<std::size_t>(y)] = {plan.near, plan.far, level == 0 ? 0u : 1u};
        }
    }
    row_reach_.prepare(row_taps, source.height);
    bloomed_.assign(static_cast<std::size_t>(source.width), 0);
    widened_.assign(
        static_cast<std::size_t>(source.height) * static_cast<std::size_t>(output.width), 0);
}

void CrtFilter::build_beams() {
    near_beams_.assign(levels, {});
    far_beams_.assign(levels, {});
    const double stripe_mean = (1.0 + 2 * mask_other_stripes) / 3;
    const double own_stripe = mask_ ? 1.0 / stripe_mean : 1.0;
    const double other_stripe = mask_ ? mask_other_stripes / stripe_mean : 1.0;
    const double row_height = static_cast<double>(source_.height) / output_.height;
    for (int level = 0; level < levels; ++level) {
        const double step = static_cast<double>(level) / (levels - 1);
        // The light of a dark and of a full channel; values between are blended in proportion,
        // the beam widening with the value.
        double near_dark = 0, near_bright = 0, far_dark = 0, far_bright = 0;
        if (scanlines_) {
            const double distance = step * 0.5;
            near_dark = beam_light(distance, row_height, dark_beam_sigma);
            near_bright = beam_light(distance, row_height, bright_beam_sigma);
            far_dark = beam_light(1.0 - distance, row_height, dark_beam_sigma);
            far_bright = beam_light(1.0 - distance, row_height, bright_beam_sigma);
        } else {
            // `step` is the weight of the second row.
            near_dark = near_bright = 1.0 - step;
            far_dark = far_bright = step;
        }
        Beam& near = near_beams_[static_cast<std::size_t>(level)];
        Beam& far = far_beams_[static_cast<std::size_t>(level)];
        for (int variant = 0; variant < 3; ++variant) {
            for (int lane = 0; lane < 8; ++lane) {
                const int stripe = (variant + lane / 4) % 3;
                const int colour = lane % 4;  // 0 blue, 1 green, 2 red, 3 alpha
                if (colour == 3) continue;
                const bool own = (colour == 2 && stripe == 0) || (colour == 1 && stripe == 1) ||
                                 (colour == 0 && stripe == 2);
                const double through = own ? own_stripe : other_stripe;
                const auto v = static_cast<std::size_t>(variant);
                const auto l = static_cast<std::size_t>(lane);
                near.a[v][l] = coefficient(near_dark * through);
                near.b[v][l] = coefficient((near_bright - near_dark) * through);
                far.a[v][l] = coefficient(far_dark * through);
                far.b[v][l] = coefficient((far_bright - far_dark) * through);
            }
        }
        // The far beam lights nothing when even a full channel gets no level from it.
        for (std::size_t lane = 0; lane < 3; ++lane)
            far.lights =
                far.lights || channel_light(0, 0, 0, 255, far.a[0][lane], far.b[0][lane]) > 0;
    }
}

void CrtFilter::bloom_row(const std::uint32_t* row, std::uint32_t* out, int first, int last) const {
    const int width = source_.width;
    for (int x = first; x <= last; ++x) {
        const std::uint32_t pixel = row[x];
        const std::uint32_t left = row[std::max(0, x - 1)];
        const std::uint32_t right = row[std::min(width - 1, x + 1)];
        std::uint32_t result = pixel & 0xFF000000u;
        for (const int shift : {0, 8, 16}) {
            const std::uint32_t own = channel(pixel, shift);
            const std::uint32_t brightest = std::max(channel(left, shift), channel(right, shift));
            const std::uint32_t value =
                brightest > own ? own + ((brightest - own) * bloom_share_256 >> 8) : own;
            result |= value << shift;
        }
        out[x] = result;
    }
}

void CrtFilter::scale(const std::uint32_t* in, std::uint32_t* out, int out_pitch,
                      const Rect& area) {
    const int x0 = std::max(0, area.x);
    const int x1 = std::min(output_.width, area.x + area.width);
    const int y0 = std::max(0, area.y);
    const int y1 = std::min(output_.height, area.y + area.height);
    if (x0 >= x1 || y0 >= y1) return;
    const auto width = static_cast<std::size_t>(output_.width);

    int first_row = source_.height;
    int last_row = -1;
    for (int y = y0; y < y1; ++y) {
        const RowPlan& plan = rows_[static_cast<std::size_t>(y)];
        first_row = std::min({first_row, plan.near, plan.far});
        last_row = std::max({last_row, plan.near, plan.far});
    }
    // The source columns the area reads, and one on each side for the bloom.
    const int first_column = std::max(0, columns_[static_cast<std::size_t>(x0)].first - 1);
    const int last_column =
        std::min(source_.width - 1, columns_[static_cast<std::size_t>(x1 - 1)].second + 1);
    for (int r = first_row; r <= last_row; ++r) {
        bloom_row(in + static_cast<std::size_t>(r) * source_.width, bloomed_.data(), first_column,
                  last_column);
        std::uint32_t* widened = widened_.data() + static_cast<std::size_t>(r) * width;
        for (int x = x0; x < x1; ++x) {
            const Tap& tap = columns_[static_cast<std::size_t>(x)];
            widened[x] = tap.weight == 0
                             ? bloomed_[static_cast<std::size_t>(tap.first)]
                             : blend(bloomed_[static_cast<std::size_t>(tap.first)],
                                     bloomed_[static_cast<std::size_t>(tap.second)], tap.weight);
        }
    }
    for (int y = y0; y < y1; ++y) {
        const RowPlan& plan = rows_[static_cast<std::size_t>(y)];
        const std::uint32_t* a = widened_.data() + static_cast<std::size_t>(plan.near) * width;
        const std::uint32_t* b = widened_.data() + static_cast<std::size_t>(plan.far) * width;
        const Beam* far =
            plan.far_level < 0 ? nullptr : &far_beams_[static_cast<std::size_t>(plan.far_level)];
        light_row(a, b, near_beams_[static_cast<std::size_t>(plan.near_level)], far,
                  out + static_cast<std::size_t>(y) * out_pitch, x0, x1);
    }
}

void CrtFilter::light_row(const std::uint32_t* a, const std::uint32_t* b, const Beam& near,
                          const Beam* far, std::uint32_t* target, int x0, int x1) const {
    // Without the mask every stripe's coefficients are alike, and the stripes still count along.
    int x = x0;
    int stripe = x0 % 3;
#if VELVETREEL_CRT_SSSE3
    if (vector_path_) {
        for (; x + 4 <= x1; x += 4) {
            light_4(a + x, b + x, near, far, target + x, stripe);
            stripe = (stripe + 1) % 3;  // four columns on
        }
    }
#endif
    for (; x < x1; ++x) {
        const auto s = static_cast<std::size_t>(stripe);
        std::uint32_t pixel = 0xFF000000u;
        for (int colour = 0; colour < 3; ++colour) {
            const auto lane = static_cast<std::size_t>(colour);
            const int shift = 8 * colour;
            const int near_v = static_cast<int>(channel(a[x], shift));
            const int far_v = far != nullptr ? static_cast<int>(channel(b[x], shift)) : 0;
            const int far_a = far != nullptr ? far->a[s][lane] : 0;
            const int far_b = far != nullptr ? far->b[s][lane] : 0;
            pixel |= channel_light(near_v, near.a[s][lane], near.b[s][lane], far_v, far_a, far_b)
                     << shift;
        }
        target[x] = pixel;
        stripe = stripe == 2 ? 0 : stripe + 1;
    }
}

}  // namespace velvetreel::host
