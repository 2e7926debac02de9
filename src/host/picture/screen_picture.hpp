// The screen as the hosts' picture (0xAARRGGBB, 320 x 200 or the 640 x 200 text picture),
// brought up to date by what changed alone: the display memory of the visible page is compared
// with what was last shown, and only the rows that differ are converted. A palette change
// counts only where the attributes it recoloured are. The changes are told as rectangles that
// hug them: the stars and the light dots of the scene are scattered, and most of the picture
// between them stays.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/picture/picture_geometry.hpp"
#include "pc/render.hpp"
#include "pc/video.hpp"

namespace velvetreel::host {

class ScreenPicture {
  public:
    ScreenPicture();

    // Brings the picture up to what `video` shows (the text cursor in its visible half when
    // `blink_on`) and returns the source rectangles that changed, in no particular order; none
    // when the picture looks just as before.
    const std::vector<Rect>& update(const pc::Video& video, bool blink_on);
    // The next update reports the whole picture as changed.
    void forget() { known_ = false; }

    const std::uint32_t* pixels() const { return pixels_.data(); }
    Size size() const {
        return text_mode_ ? Size{pc::text_image_width, pc::text_image_height}
                          : Size{pc::screen_width, pc::screen_height};
    }
    bool text_mode() const { return text_mode_; }

  private:
    void update_graphics(const pc::Video& video);
    void update_text(const pc::Video& video, bool blink_on);
    // Adds the changed cells of a row (`changed[i]` for cells of `cell_width` pixels) to the
    // rectangles: runs of changed cells with gaps of at most `gap` cells, joined to a rectangle
    // of the row above that they overlap.
    void add_changed_row(int y, const std::uint8_t* changed, int cells, int cell_width, int gap);

    struct Open {
        Rect rect;
        int seen = 0;  // the last row it grew on
    };

    bool known_ = false;
    bool text_mode_ = false;
    std::vector<std::uint32_t> pixels_;  // big enough for the text picture
    std::vector<Rect> changed_;
    // Graphics: the visible page's plane bytes and palette as last converted.
    std::vector<std::uint8_t> shown_planes_;
    std::array<std::uint8_t, pc::colour_count> shown_palette_{};
    // Text: the colour numbers of the text picture as last converted.
    pc::ScreenImage text_image_;
    std::vector<std::uint8_t> shown_text_;
    std::vector<std::uint8_t> changed_cells_;  // of one row
    std::vector<Open> open_;                   // rectangles still growing downwards
};

}  // namespace velvetreel::host
