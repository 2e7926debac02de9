/*
 * Scales the emulated screen into frame_, converts the parts that changed to the canvas's byte
 * order in canvas_, and hands them to the page by rectangle. take_changes() gathers rectangles in
 * changes_ and draw() spends them, so several takes before one draw lose nothing. The setters all
 * go through lay_out(), which marks redraw_ but leaves the scaling to the next draw(). The
 * captures read screen_ directly, so they show the screen as last taken, without the messages.
 */
#include "host/web/page_view.hpp"

#include <algorithm>

#include "host/picture/layout.hpp"
#include "host/web/page_bridge.hpp"

namespace velvetreel::host::web {

namespace {

// Canvas calls cost more than the pixels they carry: a few rectangles at most per picture.
constexpr std::size_t most_rectangles = 4;

}  // namespace

void PageView::set_box(Size box) {
    box_ = box;
    lay_out();
}

void PageView::set_filter(Filter filter) {
    filter_ = filter;
    lay_out();
}

void PageView::set_aspect(bool aspect) {
    aspect_ = aspect;
    lay_out();
}

void PageView::lay_out() {
    // Either screen has the same shape (the text screen's 640 x 200 fills the same monitor).
    const Rect placed = box_.width > 0 && box_.height > 0
                            ? fit_picture(box_, graphics_shape(aspect_), false)
                            : Rect{0, 0, 0, 0};
    // A change of filter alone leaves the place as it was, so the buffers and the canvas stay; the
    // compositor below still needs the new filter.
    if (placed != placed_) {
        placed_ = placed;
        const auto pixels = static_cast<std::size_t>(placed.width) * placed.height;
        frame_.assign(pixels, 0xFF000000u);
        canvas_.assign(pixels, canvas_pixel(0xFF000000u));
        page::place_picture(placed.x, placed.y, placed.width, placed.height);
    }
    compositor_.set_layout({placed_.width, placed_.height}, {0, 0, placed_.width, placed_.height},
                           filter_);
    redraw_ = true;
}

bool PageView::take_changes(const pc::Video& video, bool blink_on) {
    // In a graphics mode this is false, so a turn of the blink alone never causes an update there.
    const bool cursor_shown = video.mode() == pc::VideoMode::text && video.cursor_shown();
    // The adapter counts every change of the screen's memory, its palette and its mode: with
    // the same count and the cursor in the same half, the picture is as it was.
    if (!taken_any_ || video.generation() != taken_generation_ ||
        (cursor_shown && blink_on != taken_blink_on_)) {
        taken_any_ = true;
        taken_generation_ = video.generation();
        taken_blink_on_ = blink_on;
        const std::vector<Rect>& changed = screen_.update(video, blink_on);
        changes_.insert(changes_.end(), changed.begin(), changed.end());
    }
    // Stays true on repeated calls until draw() has spent the changes, even when this call found
    // nothing new.
    return redraw_ || !changes_.empty();
}

bool PageView::messages_changed(std::int64_t now_ns) const {
    const Size size{placed_.width, placed_.height};
    return messages_.layout(size, {0, 0, size.width, size.height}, now_ns) != drawn_messages_;
}

void PageView::draw(std::int64_t now_ns) {
    const Size size{placed_.width, placed_.height};
    if (size.width <= 0 || size.height <= 0) return;
    drawn_messages_ = messages_.layout(size, {0, 0, size.width, size.height}, now_ns);
    const std::vector<Rect>& areas = compositor_.draw({frame_.data(), size.width, size}, screen_,
                                                      changes_, drawn_messages_, redraw_);
    changes_.clear();
    redraw_ = false;
    // frame_ holds the whole picture, so an area that also covers unchanged pixels still sends the
    // right ones.
    for (const Rect& area : rectangles_to_send(areas, most_rectangles)) {
        for (int y = area.y; y < area.y + area.height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * size.width;
            for (int x = area.x; x < area.x + area.width; ++x)
                canvas_[row + x] = canvas_pixel(frame_[row + x]);
        }
        page::show_picture(reinterpret_cast<const std::uint8_t*>(canvas_.data()), size.width,
                           size.height, area.x, area.y, area.width, area.height);
    }
}

// Shares capture_ with enlarged_rgba(): the pointer holds only until the next call of either.
const std::uint8_t* PageView::source_rgba() {
    const Size size = screen_.size();
    capture_.resize(static_cast<std::size_t>(size.width) * size.height);
    // The words swap red and blue: 0xFF112233 becomes 0xFF332211, which lies in memory as 11 22 33
    // FF.
    std::transform(screen_.pixels(), screen_.pixels() + capture_.size(), capture_.begin(),
                   canvas_pixel);
    return reinterpret_cast<const std::uint8_t*>(capture_.data());
}

const std::uint8_t* PageView::enlarged_rgba() {
    const Size source = screen_.size();
    const Filter filter =
        effective_filter(filter_, {0, 0, capture_size.width, capture_size.height}, source);
    // A compositor of its own, because prepare() sets the scaler for the capture's size and
    // compositor_ must stay set for the canvas.
    Compositor scalers;
    PictureScaler& scaler = scalers.scaler_for(filter);
    scaler.prepare(source, capture_size);
    capture_.resize(static_cast<std::size_t>(capture_size.width) * capture_size.height);
    scaler.scale(screen_.pixels(), capture_.data(), capture_size.width);
    std::transform(capture_.begin(), capture_.end(), capture_.begin(), canvas_pixel);
    return reinterpret_cast<const std::uint8_t*>(capture_.data());
}

}  // namespace velvetreel::host::web
