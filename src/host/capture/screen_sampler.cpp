/*
 * Keeps the last screen taken in current_ and reads the display into next_ to see whether it shows
 * anything else. In the graphics mode the plane bytes are compared first, and when the palette is
 * the same only the band of rows from the first to the last difference is rendered; the text mode
 * is rendered in full each time. changed() leaves in whole_, first_row_ and last_row_ what
 * take_next() must move into current_. So apply() belongs directly after a changed() that returned
 * true.
 */
#include "host/capture/screen_sampler.hpp"

#include <algorithm>
#include <cstring>

namespace velvetreel::host {

namespace {

constexpr std::size_t plane_bytes = pc::shown_page_bytes;
constexpr std::size_t row_bytes = pc::bytes_per_row;
constexpr int rows = pc::screen_height;
constexpr std::size_t graphics_pixels = std::size_t{pc::screen_width} * pc::screen_height;

const std::uint8_t* visible_plane(const pc::Video& video, int k) {
    return video.plane(k) + static_cast<std::size_t>(video.visible_page()) * pc::page_bytes;
}

// `last` is included. Both pictures must have the same width and hold these rows; a colour is one
// byte, so a row is `width` bytes.
bool same_rows(const ScreenColours& a, const ScreenColours& b, int first, int last) {
    const auto row = static_cast<std::size_t>(a.width);
    return std::memcmp(a.colours.data() + static_cast<std::size_t>(first) * row,
                       b.colours.data() + static_cast<std::size_t>(first) * row,
                       static_cast<std::size_t>(last - first + 1) * row) == 0;
}

}  // namespace

bool look_alike(const ScreenColours& a, const ScreenColours& b) {
    if (a.text == b.text) return a == b;
    const ScreenColours& graphics = a.text ? b : a;
    const ScreenColours& text = a.text ? a : b;
    if (graphics.height != text.height || text.width != 2 * graphics.width) return false;
    // With equal heights and exactly twice the width, index i maps to 2i and 2i + 1 across row
    // ends too: graphics pixel (5, 1) is 325, and 650 and 651 are columns 10 and 11 of text row 1.
    for (std::size_t i = 0; i < graphics.colours.size(); ++i)
        if (text.colours[2 * i] != graphics.colours[i] ||
            text.colours[2 * i + 1] != graphics.colours[i])
            return false;
    return true;
}

// A partial read relies on next_ already having the graphics sizes and the right palette; only a
// whole read sets them. The planes lie one after another, plane_bytes apart, and each row keeps
// its own offset in every buffer.
void ScreenSampler::read_graphics_rows(const pc::Video& video, int first, int last, bool whole) {
    State& next = next_;
    if (whole) {
        next.picture.text = false;
        next.picture.width = pc::screen_width;
        next.picture.height = pc::screen_height;
        next.picture.colours.resize(graphics_pixels);
        next.attributes.resize(graphics_pixels);
        next.planes.resize(plane_bytes * pc::plane_count);
        for (std::size_t a = 0; a < pc::colour_count; ++a)
            next.palette[a] = static_cast<std::uint8_t>(video.palette()[a] & 15);
    }
    const std::size_t from = static_cast<std::size_t>(first) * row_bytes;
    const std::size_t count = static_cast<std::size_t>(last - first + 1) * row_bytes;
    for (int k = 0; k < pc::plane_count; ++k)
        std::memcpy(next.planes.data() + static_cast<std::size_t>(k) * plane_bytes + from,
                    visible_plane(video, k) + from, count);
    pc::render_graphics_rows(video, first, last, next.attributes.data());
    const auto begin = static_cast<std::size_t>(first) * pc::screen_width;
    const auto end = static_cast<std::size_t>(last + 1) * pc::screen_width;
    for (std::size_t i = begin; i < end; ++i)
        next.picture.colours[i] = next.palette[next.attributes[i] & 15];
}

bool ScreenSampler::changed(const pc::Video& video) {
    whole_ = false;
    first_row_ = 0;
    last_row_ = -1;
    if (video.mode() != pc::VideoMode::graphics) {
        // This leaves next_'s planes and attributes as they were, so they do not belong to the
        // text picture beside them.
        pc::render_screen(video, text_image_);
        ScreenColours& next = next_.picture;
        next.text = true;
        next.width = text_image_.width;
        next.height = text_image_.height;
        next.colours.resize(text_image_.pixels.size());
        for (std::size_t i = 0; i < text_image_.pixels.size(); ++i)
            next.colours[i] = text_image_.pixels[i] & 15;
        whole_ = true;
    } else {
        // A new palette can recolour rows whose plane bytes are unchanged, which the band search
        // below would miss, so it forces a whole read. The stored entries are already cut to four
        // bits, hence the same mask here.
        bool same_palette = true;
        for (std::size_t a = 0; a < pc::colour_count; ++a)
            same_palette = same_palette && (video.palette()[a] & 15) == current_.palette[a];
        if (!valid_ || current_.picture.text || !same_palette) {
            // Next's planes and attributes are made whole again, as the current state's may
            // be those of the text mode or of another palette.
            read_graphics_rows(video, 0, rows - 1, true);
            whole_ = true;
        } else {
            // The band starts out empty and grows to cover the differences of all planes: rows 10
            // to 12 in one plane and row 40 in another give 10 to 40.
            int top = rows, bottom = -1;
            for (int k = 0; k < pc::plane_count; ++k) {
                const std::uint8_t* now = visible_plane(video, k);
                const std::uint8_t* was =
                    current_.planes.data() + static_cast<std::size_t>(k) * plane_bytes;
                // Skipping an equal plane is also what stops the two searches below: they have no
                // bounds check and need a row that differs.
                if (std::memcmp(now, was, plane_bytes) == 0) continue;
                int first = 0;
                while (std::memcmp(now + static_cast<std::size_t>(first) * row_bytes,
                                   was + static_cast<std::size_t>(first) * row_bytes,
                                   row_bytes) == 0)
                    ++first;
                int last = rows - 1;
                while (std::memcmp(now + static_cast<std::size_t>(last) * row_bytes,
                                   was + static_cast<std::size_t>(last) * row_bytes,
                                   row_bytes) == 0)
                    --last;
                top = std::min(top, first);
                bottom = std::max(bottom, last);
            }
            if (bottom < 0) return false;
            // Next holds the current rows elsewhere: only these are read and compared.
            next_.palette = current_.palette;
            // After a swap next_ may hold a text picture or nothing at all, so its buffers are
            // filled whole once. whole_ stays false even then: only the band is compared and
            // taken, and what next_ holds in other rows does not matter.
            if (next_.picture.colours.size() != graphics_pixels || next_.picture.text)
                read_graphics_rows(video, 0, rows - 1, true);
            else
                read_graphics_rows(video, top, bottom, false);
            first_row_ = top;
            last_row_ = bottom;
        }
    }
    // The first look counts as a change whatever it shows. A whole read may have crossed modes, so
    // it needs look_alike(); a band is graphics on both sides and compares byte for byte.
    const bool shows_other =
        !valid_ || (whole_ ? !look_alike(next_.picture, current_.picture)
                           : !same_rows(next_.picture, current_.picture, first_row_, last_row_));
    // What shows nothing new is taken at once, so the next look starts from it.
    if (!shows_other) take_next();
    // On true, picture() is still the old screen until apply().
    return shows_other;
}

void ScreenSampler::take_next() {
    if (whole_) {
        // The swap copies no pixels, and leaves the former state in next_ with its buffers ready
        // for reuse.
        std::swap(current_, next_);
    } else {
        // Rows 10 to 12 of the 320-wide screen are 960 bytes from offset 3200. The palette needs
        // no copy, as a band is read only when it is unchanged.
        const std::size_t pixels_from = static_cast<std::size_t>(first_row_) * pc::screen_width;
        const std::size_t pixels =
            static_cast<std::size_t>(last_row_ - first_row_ + 1) * pc::screen_width;
        std::memcpy(current_.picture.colours.data() + pixels_from,
                    next_.picture.colours.data() + pixels_from, pixels);
        std::memcpy(current_.attributes.data() + pixels_from, next_.attributes.data() + pixels_from,
                    pixels);
        const std::size_t bytes_from = static_cast<std::size_t>(first_row_) * row_bytes;
        const std::size_t bytes = static_cast<std::size_t>(last_row_ - first_row_ + 1) * row_bytes;
        // The planes must follow the picture, as the next changed() compares display memory with
        // them.
        for (int k = 0; k < pc::plane_count; ++k) {
            const std::size_t plane = static_cast<std::size_t>(k) * plane_bytes;
            std::memcpy(current_.planes.data() + plane + bytes_from,
                        next_.planes.data() + plane + bytes_from, bytes);
        }
    }
    valid_ = true;
    whole_ = false;
    last_row_ = -1;
}

// The display is not read again: what is taken is what changed() saw.
void ScreenSampler::apply(const pc::Video&) {
    take_next();
}

bool ScreenSampler::update(const pc::Video& video) {
    if (!changed(video)) return false;
    apply(video);
    return true;
}

}  // namespace velvetreel::host
