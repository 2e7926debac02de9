/*
 * Keeps the window's picture up to date in a caller's pixel buffer by repainting only the
 * rectangles that a change touches. A draw gathers those rectangles in window coordinates, paints
 * each from black borders through scaled screen to messages, and then remembers the messages for
 * the next comparison. A new layout stays pending until a draw completes, so the layout has to be
 * set before the frame of that size is drawn. A separate function merges the returned rectangles
 * into fewer bands before they are sent.
 */
#include "host/picture/compositor.hpp"

#include <algorithm>

#include "host/picture/crt_filter.hpp"

namespace velvetreel::host {

namespace {

int area_of(const Rect& r) {
    return empty(r) ? 0 : r.width * r.height;
}

// The area has to lie inside the frame, as nothing is clipped here; a strip of zero width or
// height writes nothing.
void fill_black(const Frame& frame, const Rect& area) {
    for (int y = area.y; y < area.y + area.height; ++y)
        std::fill_n(frame.pixels + static_cast<std::size_t>(y) * frame.pitch + area.x, area.width,
                    0xFF000000u);
}

}  // namespace

Filter effective_filter(Filter filter, const Rect& picture, Size source) {
    if (filter != Filter::crt && whole_multiple(picture, source)) return Filter::nearest;
    return filter;
}

void Compositor::set_layout(Size window, const Rect& picture, Filter filter) {
    if (window == window_ && picture == picture_ && filter == filter_) return;
    window_ = window;
    picture_ = picture;
    filter_ = filter;
    layout_changed_ = true;
}

// Scalers are made on first use and kept, so the reference lives as long as the compositor. The
// filter's value is the index into four slots: a further filter needs a longer array and a case
// here, or the null pointer would be dereferenced.
PictureScaler& Compositor::scaler_for(Filter filter) {
    auto& scaler = scalers_[static_cast<std::size_t>(filter)];
    if (!scaler) {
        switch (filter) {
            case Filter::nearest:
                scaler = std::make_unique<Scaler>(Smoothing::nearest);
                break;
            case Filter::sharp:
                scaler = std::make_unique<Scaler>(Smoothing::sharp);
                break;
            case Filter::linear:
                scaler = std::make_unique<Scaler>(Smoothing::linear);
                break;
            case Filter::crt:
                scaler = std::make_unique<CrtFilter>();
                break;
        }
    }
    return *scaler;
}

// Clipping to the window here is what lets the painting write without bounds checks.
void Compositor::add_area(const Rect& area) {
    const Rect inside = intersection(area, {0, 0, window_.width, window_.height});
    if (!empty(inside)) areas_.push_back(inside);
}

std::vector<Rect> rectangles_to_send(std::vector<Rect> areas, std::size_t most) {
    // Bands: areas in order from the top, joined while they overlap or nearly touch downwards.
    constexpr int near_rows = 4;
    // Each area is compared with the last band alone, which works only in order of y.
    std::sort(areas.begin(), areas.end(), [](const Rect& a, const Rect& b) { return a.y < b.y; });
    std::vector<Rect> bands;
    for (const Rect& area : areas) {
        // A band at y 0, 10 rows high, takes in an area starting at row 14 but not one at row 15.
        if (!bands.empty() && area.y <= bands.back().y + bands.back().height + near_rows)
            bands.back() = bounding(bands.back(), area);
        else
            bands.push_back(area);
    }
    // Still too many: neighbouring bands joined, the least wasteful first.
    while (bands.size() > std::max<std::size_t>(most, 1)) {
        // Waste is the area a join adds: bands 100 wide and 10 high at y 0 and y 20 span 3000
        // pixels and cover 2000, so 1000. Bands never overlap by now, so waste is never negative
        // and -1 can mean that no pair has been measured.
        std::size_t best = 0;
        long long least = -1;
        for (std::size_t i = 0; i + 1 < bands.size(); ++i) {
            const long long waste =
                static_cast<long long>(area_of(bounding(bands[i], bands[i + 1]))) -
                area_of(bands[i]) - area_of(bands[i + 1]);
            if (least < 0 || waste < least) least = waste, best = i;
        }
        bands[best] = bounding(bands[best], bands[best + 1]);
        bands.erase(bands.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    return bands;
}

const std::vector<Rect>& Compositor::draw(const Frame& frame, const ScreenPicture& screen,
                                          const std::vector<Rect>& changes,
                                          const std::vector<MessageBox>& messages,
                                          bool everything) {
    areas_.clear();
    // Leaving here keeps the pending layout and the remembered messages, so the next usable frame
    // still gets its full redraw.
    if (frame.pixels == nullptr || frame.size != window_ ||
        empty(Rect{0, 0, window_.width, window_.height})) {
        return areas_;
    }
    const Size source = screen.size();
    PictureScaler& scaler = scaler_for(effective_filter(filter_, picture_, source));
    // Comes before the spans are asked for and before painting, which both rely on these sizes. It
    // is repeated at each draw because scaler_for hands the same object to others, who may prepare
    // it for another size.
    if (!empty(picture_)) scaler.prepare(source, {picture_.width, picture_.height});

    if (everything || layout_changed_) {
        add_area({0, 0, window_.width, window_.height});
    } else {
        if (!empty(picture_)) {
            for (const Rect& change : changes) {
                const Span rows = scaler.rows_touching({change.y, change.y + change.height - 1});
                const Span columns =
                    scaler.columns_touching({change.x, change.x + change.width - 1});
                if (rows.empty() || columns.empty()) continue;
                // Spans include both ends, hence the + 1: rows 4 to 9 are 6 high. They count from
                // the picture's corner, so its position is added.
                add_area({picture_.x + columns.first, picture_.y + rows.first,
                          columns.last - columns.first + 1, rows.last - rows.first + 1});
            }
        }
        // A line that came, went or changed: where it was and where it is.
        for (const MessageBox& drawn : drawn_messages_)
            if (std::find(messages.begin(), messages.end(), drawn) == messages.end())
                add_area(drawn.box);
        for (const MessageBox& message : messages)
            if (std::find(drawn_messages_.begin(), drawn_messages_.end(), message) ==
                drawn_messages_.end())
                add_area(message.box);
    }
    // Each area is rebuilt from the background up, so where two overlap a message is not laid over
    // itself.
    for (const Rect& area : areas_)
        paint(frame, screen, area, messages);
    drawn_messages_ = messages;
    layout_changed_ = false;
    return areas_;
}

void Compositor::paint(const Frame& frame, const ScreenPicture& screen, const Rect& area,
                       const std::vector<MessageBox>& messages) {
    const Rect inside = intersection(area, picture_);
    if (empty(inside)) {
        fill_black(frame, area);
    } else {
        // The letterbox around the picture: above, below, left, right.
        fill_black(frame, {area.x, area.y, area.width, inside.y - area.y});
        // For a 100x100 area around an 80x60 picture at (10, 20), the strips above and below are
        // 100x20 and the side ones 10x60, so no pixel is filled twice.
        fill_black(frame, {area.x, inside.y + inside.height, area.width,
                           area.y + area.height - (inside.y + inside.height)});
        fill_black(frame, {area.x, inside.y, inside.x - area.x, inside.height});
        fill_black(frame, {inside.x + inside.width, inside.y,
                           area.x + area.width - (inside.x + inside.width), inside.height});
        PictureScaler& scaler = scaler_for(effective_filter(filter_, picture_, screen.size()));
        // The target is the picture's top left corner in the frame, and the rectangle is relative
        // to that corner, not to the window.
        scaler.scale(screen.pixels(),
                     frame.pixels + static_cast<std::size_t>(picture_.y) * frame.pitch + picture_.x,
                     frame.pitch,
                     {inside.x - picture_.x, inside.y - picture_.y, inside.width, inside.height});
    }
    for (const MessageBox& message : messages)
        draw_message(message, frame.pixels, frame.pitch, area);
}

}  // namespace velvetreel::host
