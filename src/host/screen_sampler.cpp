/*
 * Finds out whether the display differs from the picture kept from last time, and redraws just as
 * much of that picture as the difference calls for. In graphics mode raw plane bytes and the
 * masked palette are compared, and the result, a span of rows or the whole screen, stays in
 * members that apply() reads. Text mode is rendered in full into a second buffer, which apply()
 * swaps in. The two steps therefore work as a pair on one state of the display.
 */
#include "host/screen_sampler.hpp"

#include <algorithm>
#include <cstring>

namespace velvetreel::host {

namespace {

constexpr std::size_t plane_bytes = pc::shown_page_bytes;
constexpr std::size_t row_bytes = pc::bytes_per_row;
constexpr int rows = pc::screen_height;

// The page offset is added here, so callers compare contents and never page numbers.
const std::uint8_t* visible_plane(const pc::Video& video, int k) {
    return video.plane(k) + static_cast<std::size_t>(video.visible_page()) * pc::page_bytes;
}

}  // namespace

bool ScreenSampler::changed(const pc::Video& video) {
    // An empty span, first above last, so that the min and max below take their values from the
    // first plane that differs.
    first_changed_row_ = rows;
    last_changed_row_ = -1;
    whole_ = false;
    if (video.mode() != pc::VideoMode::graphics) {
        pc::render_screen(video, text_image_);
        text_colours_.text = true;
        text_colours_.width = text_image_.width;
        text_colours_.height = text_image_.height;
        text_colours_.colours.assign(text_image_.pixels.begin(), text_image_.pixels.end());
        for (auto& colour : text_colours_.colours)
            colour &= 15;
        return !valid_ || !picture_.text || text_colours_ != picture_;
    }
    bool same_palette = true;
    for (std::size_t a = 0; a < pc::colour_count; ++a)
        same_palette = same_palette && (video.palette()[a] & 15) == palette_[a];
    // The stored planes can be compared only with a graphics picture under the same palette. On
    // the first call planes_ is still empty, so this test has to come before the memcmp.
    if (!valid_ || picture_.text || !same_palette) {
        whole_ = true;
        return true;
    }
    for (int k = 0; k < pc::plane_count; ++k) {
        const std::uint8_t* now = visible_plane(video, k);
        const std::uint8_t* was = planes_.data() + static_cast<std::size_t>(k) * plane_bytes;
        if (std::memcmp(now, was, plane_bytes) == 0) continue;
        int top = 0;
        while (std::memcmp(now + static_cast<std::size_t>(top) * row_bytes,
                           was + static_cast<std::size_t>(top) * row_bytes, row_bytes) == 0)
            ++top;
        int bottom = rows - 1;
        while (std::memcmp(now + static_cast<std::size_t>(bottom) * row_bytes,
                           was + static_cast<std::size_t>(bottom) * row_bytes, row_bytes) == 0)
            --bottom;
        // Changes in rows 10 to 12 of one plane and row 50 of another give the span 10 to 50.
        first_changed_row_ = std::min(first_changed_row_, top);
        last_changed_row_ = std::max(last_changed_row_, bottom);
    }
    return last_changed_row_ >= 0;
}

void ScreenSampler::apply(const pc::Video& video) {
    if (video.mode() != pc::VideoMode::graphics) {
        // The old picture's storage goes to text_colours_, which the next changed() in text mode
        // refills.
        std::swap(picture_, text_colours_);
        valid_ = true;
        return;
    }
    if (whole_) {
        picture_.text = false;
        picture_.width = pc::screen_width;
        picture_.height = pc::screen_height;
        picture_.colours.resize(static_cast<std::size_t>(pc::screen_width) * pc::screen_height);
        attributes_.resize(picture_.colours.size());
        planes_.resize(plane_bytes * pc::plane_count);
        for (std::size_t a = 0; a < pc::colour_count; ++a)
            palette_[a] = static_cast<std::uint8_t>(video.palette()[a] & 15);
        first_changed_row_ = 0;
        last_changed_row_ = rows - 1;
    }
    // Rows 10 to 50 make 41 rows to copy. The span must hold at least one row, as it does once
    // changed() has returned true.
    const std::size_t from = static_cast<std::size_t>(first_changed_row_) * row_bytes;
    const std::size_t count =
        static_cast<std::size_t>(last_changed_row_ - first_changed_row_ + 1) * row_bytes;
    for (int k = 0; k < pc::plane_count; ++k)
        std::memcpy(planes_.data() + static_cast<std::size_t>(k) * plane_bytes + from,
                    visible_plane(video, k) + from, count);
    pc::render_graphics_rows(video, first_changed_row_, last_changed_row_, attributes_.data());
    remap_rows(first_changed_row_, last_changed_row_);
    valid_ = true;
    whole_ = false;
}

bool ScreenSampler::update(const pc::Video& video) {
    if (!changed(video)) return false;
    apply(video);
    return true;
}

// Looks colours up in the stored palette_, so apply() refreshes that first.
void ScreenSampler::remap_rows(int first, int last) {
    const auto begin = static_cast<std::size_t>(first) * pc::screen_width;
    const auto end = static_cast<std::size_t>(last + 1) * pc::screen_width;
    for (std::size_t i = begin; i < end; ++i)
        picture_.colours[i] = palette_[attributes_[i] & 15];
}

}  // namespace velvetreel::host
