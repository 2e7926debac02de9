// The picture as the page shows it: the screen scaled to the canvas by the window's own
// compositor (sharp by default, every filter and the 4:3 shape as the window has them), the
// window's messages over it, and the enlargements the page's captures take. It outlives the
// runs, so that the page can lay the last screen out again after a run has ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/options/options.hpp"
#include "host/picture/compositor.hpp"
#include "host/picture/messages.hpp"
#include "host/picture/screen_picture.hpp"
#include "pc/video.hpp"

namespace velvetreel::host::web {

// The size of the page's captures: the desktop's screenshots and recordings, where each pixel
// of the graphics screen is 5 x 6.
inline constexpr Size capture_size{1600, 1200};

class PageView {
  public:
    // The box the picture goes in, in device pixels; the picture's place in it is the window's
    // layout of the same size. Redraws everything.
    void set_box(Size box);
    // Where the picture lies in the box.
    const Rect& placed() const { return placed_; }
    void set_filter(Filter filter);
    Filter filter() const { return filter_; }
    void set_aspect(bool aspect);
    bool aspect() const { return aspect_; }
    Messages& messages() { return messages_; }

    // Takes what changed on `video` since it was last taken (the cursor in its visible half
    // when `blink_on`); whether the canvas has anything to show.
    bool take_changes(const pc::Video& video, bool blink_on);
    // Whether the messages over the picture look otherwise at `now_ns` than drawn.
    bool messages_changed(std::int64_t now_ns) const;
    // Draws on the canvas what changed: the screen's changes taken, the messages as they are
    // at `now_ns`, everything after a change of layout.
    void draw(std::int64_t now_ns);

    // The screen's own pixels as RGBA bytes, and its size.
    const std::uint8_t* source_rgba();
    Size source_size() const { return screen_.size(); }
    // The screen at capture_size through the filter in force (by whole pixels for nearest),
    // as RGBA bytes.
    const std::uint8_t* enlarged_rgba();

  private:
    void lay_out();

    Size box_{0, 0};
    Rect placed_;
    Filter filter_ = Filter::sharp;
    bool aspect_ = true;
    bool redraw_ = true;
    Messages messages_;
    ScreenPicture screen_;
    Compositor compositor_;
    std::vector<Rect> changes_;
    std::vector<MessageBox> drawn_messages_;
    // The adapter's count of changes and the cursor's half when the picture was last taken.
    bool taken_any_ = false;
    std::uint64_t taken_generation_ = 0;
    bool taken_blink_on_ = true;
    // The canvas's pixels as the compositor draws them (0xAARRGGBB), and as the canvas takes
    // them (R, G, B, A bytes); neither moves while the canvas's size stays.
    std::vector<std::uint32_t> frame_;
    std::vector<std::uint32_t> canvas_;
    std::vector<std::uint32_t> capture_;
};

// 0xAARRGGBB words as the canvas's R, G, B, A bytes (little-endian words 0xAABBGGRR).
inline std::uint32_t canvas_pixel(std::uint32_t argb) {
    return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16;
}

}  // namespace velvetreel::host::web
