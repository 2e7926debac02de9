// The screen as the recorders keep it: colour numbers at the screen's own resolution, brought
// up to date by rendering only the rows of display memory that changed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/render.hpp"
#include "pc/video.hpp"

namespace velvetreel::host {

// Colour numbers 0-15 of the standard colours, so that a palette change is a change of pixels:
// 320 x 200 in the graphics mode, 640 x 200 in the text mode.
struct ScreenColours {
    bool text = false;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> colours;  // row-major, width * height
    friend bool operator==(const ScreenColours&, const ScreenColours&) = default;
};

class ScreenSampler {
  public:
    // Whether the screen now differs from picture(). A page flipped to another holding the
    // same picture is no change.
    bool changed(const pc::Video& video);
    // picture() becomes the screen as it is; call after changed() said true, with the display
    // untouched since.
    void apply(const pc::Video& video);
    // changed() and apply() at once; false when nothing changed.
    bool update(const pc::Video& video);

    const ScreenColours& picture() const { return picture_; }

  private:
    void remap_rows(int first, int last);

    ScreenColours picture_;
    bool valid_ = false;
    // Graphics mode: the visible page's planes and the palette as picture_ shows them, and the
    // attributes; what changed() found for apply().
    std::vector<std::uint8_t> planes_;
    std::vector<std::uint8_t> attributes_;
    std::array<std::uint8_t, pc::colour_count> palette_{};
    int first_changed_row_ = 0;
    int last_changed_row_ = -1;
    bool whole_ = false;
    // Text mode: rendered whole into here, then taken.
    pc::ScreenImage text_image_;
    ScreenColours text_colours_;
};

}  // namespace velvetreel::host
