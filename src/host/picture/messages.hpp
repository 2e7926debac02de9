// What the window says over its picture, in the PC's own 8 x 8 font: short messages that fade
// after a few seconds, and the states that last while they last (paused, fast-forward, the
// recording mark). Drawn by the host over the scaled picture only: never into the emulated
// screen, the screenshots or the recordings. Plain arithmetic on wall time, tested without a
// window.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/picture/layout.hpp"

namespace velvetreel::host {

// One message as it is drawn now: its text, folded into rows where it is wider than the picture.
struct MessageBox {
    std::string text;
    std::vector<std::string> rows;  // the text as drawn, top row first
    Rect box;             // in window pixels, the dark backing included; may reach past the window
    int glyph_scale = 1;  // output pixels per font pixel
    std::uint32_t colour = 0xFFFFFF;
    int opacity = 256;  // 0 (gone) to 256 (fully shown)
    friend bool operator==(const MessageBox&, const MessageBox&) = default;
};

class Messages {
  public:
    static constexpr std::int64_t shown_ns = 3'000'000'000;
    static constexpr std::int64_t fade_ns = 600'000'000;
    static constexpr int fade_steps = 8;
    static constexpr std::size_t most_at_once = 3;
    static constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

    enum class Lasting { pause, fast_forward, recording };
    // What a message is about: one of each kind at most, the newest in place of the last.
    enum class Kind { keys, capture, sound, shape, filter };

    // With messages off nothing is ever laid out.
    explicit Messages(bool on = true) : on_(on) {}

    // A message shown from `now_ns` for `duration_ns`, then faded out, in place of the last of
    // its kind; its first letter a capital, as every line's. The newest is the lowest; beyond
    // three, the oldest goes.
    void say(Kind kind, std::string text, std::int64_t now_ns, std::int64_t duration_ns = shown_ns);
    // A lasting line (empty: none).
    void set_status(Lasting which, std::string text);
    const std::string& status(Lasting which) const {
        return statuses_[static_cast<std::size_t>(which)];
    }

    // The lines as they look at `now_ns` over `picture` inside a window of `window` pixels:
    // the states at the picture's top left (the recording mark at its top right), the
    // messages at its bottom left. Every line in one size of the font, the picture's.
    std::vector<MessageBox> layout(Size window, const Rect& picture, std::int64_t now_ns) const;
    // When layout() next changes by itself; `never` when it does not.
    std::int64_t next_change_ns(std::int64_t now_ns) const;

  private:
    struct Said {
        Kind kind;
        std::string text;
        std::int64_t from_ns = 0;
        std::int64_t until_ns = 0;  // the fade begins
    };
    int opacity_at(const Said& said, std::int64_t now_ns) const;

    bool on_ = true;
    std::vector<Said> said_;
    std::string statuses_[3];
};

// Draws the part of `message` inside `clip` over the pixels of `frame` (0xAARRGGBB, rows
// `pitch` pixels apart, the window's pixel (0, 0) first).
void draw_message(const MessageBox& message, std::uint32_t* frame, int pitch, const Rect& clip);

}  // namespace velvetreel::host
