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

// Whether two pictures show the same: pixel for pixel in one mode; across the two modes, each
// graphics pixel and the two text pixels it covers alike.
bool look_alike(const ScreenColours& a, const ScreenColours& b);

class ScreenSampler {
  public:
    // Whether the screen now shows something other than picture(). What shows no different
    // colour is no change: a page flipped to another holding the same picture, a palette
    // entry no pixel shows, a blank text screen become a blank graphics screen.
    bool changed(const pc::Video& video);
    // picture() becomes the screen as it is; call after changed() said true, with the display
    // untouched since.
    void apply(const pc::Video& video);
    // changed() and apply() at once; false when nothing changed.
    bool update(const pc::Video& video);

    const ScreenColours& picture() const { return current_.picture; }

  private:
    // The screen as far as the sampler has read it: in the graphics mode also the visible
    // page's planes, the attributes and the palette the colours come from.
    struct State {
        ScreenColours picture;
        std::vector<std::uint8_t> planes;
        std::vector<std::uint8_t> attributes;
        std::array<std::uint8_t, pc::colour_count> palette{};
    };
    // Reads rows `first` to `last` of the graphics screen into next_ (the whole screen when
    // `whole`).
    void read_graphics_rows(const pc::Video& video, int first, int last, bool whole);
    // next_'s rows `first` to `last` become the current state's (the whole state when whole_).
    void take_next();

    State current_;
    State next_;
    bool valid_ = false;
    // What changed() read into next_ for apply().
    bool whole_ = false;
    int first_row_ = 0;
    int last_row_ = -1;
    pc::ScreenImage text_image_;
};

}  // namespace velvetreel::host
