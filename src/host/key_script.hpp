// The key script of --keys: keystrokes typed at frame starts or when the program waits for a key.
#pragma once

#include <cstddef>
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
    // 0 for a `wait` item: typed when the program next waits with nothing in the buffer.
    // Otherwise the frame the keys are typed just before.
    int frame = 0;
    std::vector<pc::Keystroke> keys;
    std::string text;  // the item as written, for messages
    bool is_wait() const { return frame == 0; }
    friend bool operator==(const KeyScriptItem&, const KeyScriptItem&) = default;
};

struct KeyScriptError {
    std::string message;  // one line
};

// Items are separated by runs of spaces. WHEN is a frame number (1 or more) or `wait`; KEY is
// one printable character as typed, or a key name (Space, Enter, Esc, Tab, Backspace, F1-F12,
// Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del; names in any letter case).
std::variant<std::vector<KeyScriptItem>, KeyScriptError> parse_key_script(std::string_view script);

// One key of an item: a printable character or a name.
std::variant<pc::Keystroke, KeyScriptError> parse_key_name(std::string_view name);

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
    // next `wait` item.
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
