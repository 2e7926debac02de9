/*
 * Enlarges a picture in two passes, first across into widened_, then down into the caller's
 * buffer. prepare() works out, through taps(), which one or two source pixels feed each output
 * column and row, and scale() then reads those tables for every picture. prepare() must therefore
 * come before scale(), and again whenever either size changes. Pixels are copied where a tap has
 * weight 0 and mixed by blend() elsewhere.
 */
#include "host/window/sharp_scaler.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velvetreel::host::window {

namespace {

// a + (b - a) * weight / 256 in each 8-bit channel, rounded, two channels at a time.
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    // Adds 128 to each 16-bit lane before the shift, so the division by 256 rounds to nearest. A
    // lane reaches at most 255 * 256 + 128 = 65408, so nothing carries into its neighbour as long
    // as weight stays within 0 to 256.
    constexpr std::uint32_t half = 0x00800080u;
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t red_blue =
        (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + half) >> 8) & 0x00FF00FFu;
    const std::uint32_t alpha_green =
        ((((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight + half) >> 8) &
        0x00FF00FFu;
    return red_blue | (alpha_green << 8);
}

}  // namespace

// Finds each output pixel's place in the picture enlarged by a whole factor, then maps it back to
// source pixels. With 320 to 800 the factor is 2: output 1 lies at 0.7, between two copies of
// source pixel 0, and is copied; output 2 lies at 1.5, between copies of pixels 0 and 1, and gets
// weight 128.
std::vector<SharpScaler::Tap> SharpScaler::taps(int source, int output) {
    std::vector<Tap> result(static_cast<std::size_t>(std::max(output, 0)));
    if (source <= 0 || output <= 0) return result;
    const int factor = std::max(1, output / source);
    const int enlarged = source * factor;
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
        // A fraction just under 1 can round to 256, which is all `second`; it becomes a plain
        // copy, so stored weights stay within 0 to 255.
        if (tap.weight >= 256) tap.first = tap.second, tap.weight = 0;
    }
    return result;
}

void SharpScaler::prepare(Size source, Size output) {
    if (source == source_ && output == output_) return;
    source_ = source;
    output_ = output;
    columns_ = taps(source.width, output.width);
    rows_ = taps(source.height, output.height);
    widened_.assign(static_cast<std::size_t>(std::max(0, source.height)) *
                        static_cast<std::size_t>(std::max(0, output.width)),
                    0);
}

// Needs a prepared source width above zero, since it divides by it.
void SharpScaler::scale(const std::uint32_t* in, std::uint32_t* out, int out_pitch) {
    const auto width = static_cast<std::size_t>(output_.width);
    // A whole number of output columns per source column (the usual case: 320 in 960) needs
    // no blending across: each pixel is simply repeated.
    const int repeat = output_.width % source_.width == 0 ? output_.width / source_.width : 0;
    for (int y = 0; y < source_.height; ++y) {
        const std::uint32_t* row = in + static_cast<std::size_t>(y) * source_.width;
        std::uint32_t* widened = widened_.data() + static_cast<std::size_t>(y) * width;
        // Agrees with columns_: at an exact multiple each output centre falls on an enlarged
        // pixel, so all those weights are 0.
        if (repeat > 0) {
            for (int x = 0; x < source_.width; ++x)
                for (int k = 0; k < repeat; ++k)
                    *widened++ = row[x];
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) {
            const Tap& tap = columns_[x];
            widened[x] = tap.weight == 0 ? row[tap.first]
                                         : blend(row[tap.first], row[tap.second], tap.weight);
        }
    }
    for (int y = 0; y < output_.height; ++y) {
        const Tap& tap = rows_[static_cast<std::size_t>(y)];
        std::uint32_t* target = out + static_cast<std::size_t>(y) * out_pitch;
        const std::uint32_t* first = widened_.data() + static_cast<std::size_t>(tap.first) * width;
        if (tap.weight == 0) {
            std::memcpy(target, first, width * sizeof(std::uint32_t));
            continue;
        }
        if (repeat > 0) {
            // Blend once per source pixel, then repeat it.
            const std::uint32_t* upper = in + static_cast<std::size_t>(tap.first) * source_.width;
            // Blending the unwidened rows costs one blend per source pixel, 320 instead of 960 in
            // a threefold enlargement.
            const std::uint32_t* lower = in + static_cast<std::size_t>(tap.second) * source_.width;
            for (int x = 0; x < source_.width; ++x) {
                const std::uint32_t pixel = blend(upper[x], lower[x], tap.weight);
                for (int k = 0; k < repeat; ++k)
                    *target++ = pixel;
            }
            continue;
        }
        const std::uint32_t* second =
            widened_.data() + static_cast<std::size_t>(tap.second) * width;
        for (std::size_t x = 0; x < width; ++x)
            target[x] = blend(first[x], second[x], tap.weight);
    }
}

}  // namespace velvetreel::host::window
