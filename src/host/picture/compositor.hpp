// The window's whole picture in memory, as it is sent: the letterbox, the screen scaled by the
// filter in force, the messages over it. Redrawn only where something changed (rows of the
// screen, a message, the window's size or the filter), and it says which rectangles of the
// window it redrew, so that only those are sent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/options/options.hpp"
#include "host/picture/layout.hpp"
#include "host/picture/messages.hpp"
#include "host/picture/scaler.hpp"
#include "host/picture/screen_picture.hpp"

namespace velvetreel::host {

// Pixels to draw into: 0xAARRGGBB (or 0x00RRGGBB), rows `pitch` pixels apart.
struct Frame {
    std::uint32_t* pixels = nullptr;
    int pitch = 0;
    Size size;
};

// The scaler a filter uses for a picture: the smooth filters give way to nearest where the
// picture is a whole multiple of the screen (they would give the same pixels at more cost);
// the CRT look never does.
Filter effective_filter(Filter filter, const Rect& picture, Size source);

// The rectangles to send for the areas drawn: fewer and larger (each sent rectangle is a
// request to the window system), at most `most`, holding every area.
std::vector<Rect> rectangles_to_send(std::vector<Rect> areas, std::size_t most = 16);

class Compositor {
  public:
    // What the window shows: its size, where the picture goes in it, the filter. A change
    // redraws everything at the next draw.
    void set_layout(Size window, const Rect& picture, Filter filter);
    const Rect& picture() const { return picture_; }

    // Draws into `frame` (of the window's size) what changed since the last draw: the
    // `changes` of `screen` (source rectangles, as ScreenPicture::update gives them), and the
    // lines of `messages` that differ from those drawn last. `everything` redraws the whole
    // window. Returns the rectangles of the window drawn (none when nothing changed); they may
    // overlap, each drawn whole.
    const std::vector<Rect>& draw(const Frame& frame, const ScreenPicture& screen,
                                  const std::vector<Rect>& changes,
                                  const std::vector<MessageBox>& messages, bool everything);

    // The scaler of a filter, for the screenshots.
    PictureScaler& scaler_for(Filter filter);

  private:
    void add_area(const Rect& area);
    void paint(const Frame& frame, const ScreenPicture& screen, const Rect& area,
               const std::vector<MessageBox>& messages);

    Size window_;
    Rect picture_;
    Filter filter_ = Filter::sharp;
    bool layout_changed_ = true;
    std::array<std::unique_ptr<PictureScaler>, 4> scalers_;
    std::vector<MessageBox> drawn_messages_;
    std::vector<Rect> areas_;
};

}  // namespace velvetreel::host
