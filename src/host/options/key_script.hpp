// The key script of --keys: keystrokes typed at frame starts or when the program waits for a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pc/keyboard.hpp"

namespace velvetreel::pc {
class Machine;
}

namespace velvetreel::host {

// One item of the script: `WHEN:KEY[,KEY...]`.
struct KeyScriptItem {
    // The frame the keys are typed just before; 0 for a `wait` or a time item.
    int frame = 0;
    // A time item `tS`: hundredths of emulated seconds; the keys are typed at the first
    // refresh of the display at or after that time. -1 for the other items.
    int time = -1;
    std::vector<pc::Keystroke> keys;
    std::string text;  // the item as written, for messages
    // A `wait` item: typed when the program next waits with nothing in the buffer.
    bool is_wait() const { return frame == 0 && time < 0; }
    bool is_frame() const { return frame > 0; }
    bool is_time() const { return time >= 0; }
    friend bool operator==(const KeyScriptItem&, const KeyScriptItem&) = default;
};

struct KeyScriptError {
    std::string message;  // one line
};

// Items are separated by runs of spaces. WHEN is a frame number (1 or more), `wait`, or `tS`
// (S seconds of emulated time, to the hundredth); KEY is one printable character as typed, or a
// key name (Space, Enter, Esc, Tab, Shift+Tab, Backspace, F1-F12 and Shift+, Ctrl+ or Alt+ with
// them, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del; names in any letter case).
std::variant<std::vector<KeyScriptItem>, KeyScriptError> parse_key_script(std::string_view script);

// One key of an item: a printable character or a name.
std::variant<pc::Keystroke, KeyScriptError> parse_key_name(std::string_view name);

// How a keystroke is written in a script (parse_key_name gives it back); empty for one the
// script cannot name.
std::string key_name(pc::Keystroke key);

// The time of a `tS` item, in hundredths, that a refresh of the display at emulated time
// `refresh_ns` types: the item is typed at the first refresh whose tick (the multiple of the
// refresh period it passed) is at or after it.
int time_item_for_refresh(std::int64_t refresh_ns);
bool time_item_due(int hundredths, std::int64_t refresh_ns);

// Hands out the items in order: each one waits for its moment before the next is considered.
class KeyScript {
  public:
    explicit KeyScript(std::vector<KeyScriptItem> items) : items_(std::move(items)) {}

    // The next item not yet typed, or null.
    const KeyScriptItem* next() const { return done() ? nullptr : &items_[next_]; }
    std::size_t next_index() const { return next_; }  // 0-based
    bool done() const { return next_ >= items_.size(); }
    void advance() { ++next_; }
    const std::vector<KeyScriptItem>& items() const { return items_; }

    // At the start of `frame`: types every frame item due by then, in order, stopping at the
    // next `wait` or time item.
    void type_frame_items(pc::Machine& machine, int frame);
    // When the program waits for a key: types the next item if it is a `wait` item. False when
    // it is not, or none is left.
    bool type_wait_item(pc::Machine& machine);

  private:
    std::vector<KeyScriptItem> items_;
    std::size_t next_ = 0;
};

// Limits on what a script may ask for.
inline constexpr int max_script_frame = 1'000'000'000;

}  // namespace velvetreel::host
