/*
 * Keeps an ARGB copy of the PC's screen and reports which rectangles of it changed since the last
 * update. Each update compares the video's content with a saved copy of what was last shown, plane
 * bytes in graphics mode and colour indices in text mode. Rows that differ are converted and
 * saved, and their column spans are then merged into rectangles. Both modes write the same pixel
 * buffer, so a change of mode discards what is known and redraws everything.
 */
#include "host/window/screen_picture.hpp"

#include <algorithm>
#include <cstring>

namespace velvetreel::host::window {

namespace {

constexpr std::size_t shown_bytes = pc::shown_page_bytes;  // of each plane

std::uint32_t argb(const pc::Rgb& colour) {
    return 0xFF000000u | (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) |
           std::uint32_t{colour.b};
}

// The first and last positions where two runs of `n` bytes differ, widened to hold `span`.
void widen_to_differences(const std::uint8_t* a, const std::uint8_t* b, int n, Span& span) {
    if (std::memcmp(a, b, static_cast<std::size_t>(n)) == 0) return;
    int first = 0;
    // Neither scan needs a bounds check: the memcmp above has proved that at least one byte
    // differs.
    while (a[first] == b[first])
        ++first;
    int last = n - 1;
    while (a[last] == b[last])
        --last;
    span = span.empty() ? Span{first, last}
                        : Span{std::min(span.first, first), std::max(span.last, last)};
}

}  // namespace

ScreenPicture::ScreenPicture()
    : pixels_(static_cast<std::size_t>(pc::text_image_width) * pc::text_image_height),
      shown_planes_(pc::plane_count * shown_bytes),
      shown_text_(static_cast<std::size_t>(pc::text_image_width) * pc::text_image_height),
      row_changes_(pc::screen_height) {
    static_assert(pc::text_image_height == pc::screen_height);
}

// The list returned is a member that the next update clears, so callers must use it before calling
// again.
const std::vector<Rect>& ScreenPicture::update(const pc::Video& video, bool blink_on) {
    changed_.clear();
    const bool text = video.mode() == pc::VideoMode::text;
    // The saved copy for the new mode may be old, and the pixels belong to the other mode, so
    // neither can be compared against.
    if (text != text_mode_) known_ = false;
    text_mode_ = text;
    if (text)
        update_text(video, blink_on);
    else
        update_graphics(video);
    known_ = true;
    return changed_;
}

void ScreenPicture::update_graphics(const pc::Video& video) {
    const std::size_t page = static_cast<std::size_t>(video.visible_page()) * pc::page_bytes;
    // A new palette recolours pixels whose plane bytes are unchanged, which comparing bytes would
    // miss.
    const bool everything = !known_ || video.palette() != shown_palette_;
    for (int y = 0; y < pc::screen_height; ++y) {
        Span& columns = row_changes_[static_cast<std::size_t>(y)];
        columns = everything ? Span{0, pc::bytes_per_row - 1} : Span{};
        if (everything) continue;
        const auto offset = static_cast<std::size_t>(y) * pc::bytes_per_row;
        // The span grows over all the planes, since a pixel's colour takes a bit from each. The
        // saved copy holds a single page, so a page flip reports only the rows whose content
        // differs.
        for (int k = 0; k < pc::plane_count; ++k)
            widen_to_differences(video.plane(k) + page + offset,
                                 shown_planes_.data() + k * shown_bytes + offset,
                                 pc::bytes_per_row, columns);
    }
    // Convert and keep the rows that changed, run by run.
    for (int y = 0; y < pc::screen_height;) {
        if (row_changes_[static_cast<std::size_t>(y)].empty()) {
            ++y;
            continue;
        }
        int last = y;
        while (last + 1 < pc::screen_height &&
               !row_changes_[static_cast<std::size_t>(last + 1)].empty())
            ++last;
        // Whole rows are converted and saved, even where only a few columns changed; the narrower
        // span still limits the rectangle reported.
        pc::render_graphics_argb_rows(video, y, last, pixels_.data());
        const auto offset = static_cast<std::size_t>(y) * pc::bytes_per_row;
        const auto bytes = static_cast<std::size_t>(last - y + 1) * pc::bytes_per_row;
        for (int k = 0; k < pc::plane_count; ++k)
            std::memcpy(shown_planes_.data() + k * shown_bytes + offset,
                        video.plane(k) + page + offset, bytes);
        y = last + 1;
    }
    shown_palette_ = video.palette();
    // Plane bytes to pixels: eight to a byte.
    for (int y = 0; y < pc::screen_height; ++y) {
        Span& columns = row_changes_[static_cast<std::size_t>(y)];
        // Bytes 3 to 4 become pixels 24 to 39. This waits until the loops above are done with the
        // spans as byte positions.
        if (!columns.empty()) columns = {columns.first * 8, columns.last * 8 + 7};
    }
    add_changed_rows(row_changes_);
}

void ScreenPicture::update_text(const pc::Video& video, bool blink_on) {
    // The blink phase is drawn into the image, so a blink shows up as ordinary pixel differences
    // in the comparison below.
    pc::render_screen(video, text_image_, blink_on);
    const int width = text_image_.width;
    const int height = std::min(text_image_.height, pc::text_image_height);
    std::array<std::uint32_t, pc::colour_count> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = argb(text_image_.palette[i]);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = text_image_.pixels.data() + static_cast<std::size_t>(y) * width;
        std::uint8_t* shown = shown_text_.data() + static_cast<std::size_t>(y) * width;
        Span& columns = row_changes_[static_cast<std::size_t>(y)];
        // With nothing known the whole row is taken without comparing, as the saved row may not
        // match the pixels.
        columns = known_ ? Span{} : Span{0, width - 1};
        if (known_) widen_to_differences(row, shown, width, columns);
        if (columns.empty()) continue;
        std::memcpy(shown + columns.first, row + columns.first,
                    static_cast<std::size_t>(columns.last - columns.first + 1));
        std::uint32_t* pixels = pixels_.data() + static_cast<std::size_t>(y) * width;
        for (int x = columns.first; x <= columns.last; ++x)
            pixels[x] = colours[row[x] & 0x0F];
    }
    add_changed_rows(row_changes_);
}

// Joins each run of neighbouring changed rows into one rectangle wide enough for all their spans,
// even where these do not overlap. Row 5 with columns 8 to 15 and row 6 with 100 to 107 give x 8,
// y 5, width 100, height 2. An unchanged row ends the run.
void ScreenPicture::add_changed_rows(const std::vector<Span>& columns) {
    const int height = static_cast<int>(columns.size());
    for (int y = 0; y < height;) {
        if (columns[static_cast<std::size_t>(y)].empty()) {
            ++y;
            continue;
        }
        Span across = columns[static_cast<std::size_t>(y)];
        int last = y;
        while (last + 1 < height && !columns[static_cast<std::size_t>(last + 1)].empty()) {
            const Span& next = columns[static_cast<std::size_t>(++last)];
            across = {std::min(across.first, next.first), std::max(across.last, next.last)};
        }
        changed_.push_back({across.first, y, across.last - across.first + 1, last - y + 1});
        y = last + 1;
    }
}

}  // namespace velvetreel::host::window
