// The keys of a real keyboard as the PC's BIOS stores them, and the few keys the hosts keep for
// themselves: shared by the window and the page, each of which names its keys its own way.
#pragma once

#include <optional>

#include "pc/keyboard.hpp"

namespace velvetreel::host {

// The keys without a printable character that the PC's keyboard has.
enum class NamedKey {
    enter,
    esc,
    tab,
    backspace,
    up,
    down,
    left,
    right,
    home,
    end,
    page_up,
    page_down,
    insert,
    del,
    pause,  // the BIOS keeps it for itself: no keystroke
};

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// One key going down: function key F1-F12 (`function_key` 1-12), or a named key, or neither.
struct KeyPress {
    int function_key = 0;
    std::optional<NamedKey> named;
    KeyModifiers modifiers;
};

enum class HostAction {
    none,
    toggle_fullscreen,  // Alt+Enter
    take_screenshot,    // Ctrl+F5
    toggle_recording,   // Ctrl+F7
    toggle_mute,        // Ctrl+F8
    toggle_aspect,      // Ctrl+F11
    next_filter,        // Ctrl+F12
    toggle_pause,       // Pause, Alt+Pause
    fast_forward,       // Alt+F12, while it is held
};

// Keys the program never reads, so taking them steals nothing.
HostAction host_action_for(const KeyPress& key);

// The keystroke of a function key or a named key. Printable characters, the space bar included,
// are typed as characters instead (pc::character_keystroke), so that the layout and Shift decide
// what is typed.
std::optional<pc::Keystroke> keystroke_for(const KeyPress& key);

}  // namespace velvetreel::host
