// The keys of a real keyboard as the hosts name them, and the keys the hosts keep for themselves:
// one table of them, from which the hosts decide a key press and --help, the manual page, the
// window's line of keys and the README say what each does.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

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
struct KeyDown {
    int function_key = 0;
    std::optional<NamedKey> named;
    KeyModifiers modifiers;
};

enum class HostAction {
    none,
    toggle_fullscreen,
    take_screenshot,
    toggle_recording,
    toggle_mute,
    toggle_aspect,
    next_filter,
    toggle_pause,
    fast_forward,  // while the key is held
};

// Whether a key of the hosts' own wants a modifier held, wants it not held, or takes either.
enum class Held { yes, no, either };

struct HostKeyInfo {
    HostAction action;
    // The key: a function key (1-12) or a named one; Shift may be held or not.
    int function_key;
    std::optional<NamedKey> named;
    Held ctrl, alt;
    std::string_view keys;   // as --help names them: "Pause, Alt+Pause"
    std::string_view label;  // on the window's line of keys, after the first of `keys`: "shot"
    std::string_view text;   // what it does
};

// Keys the program never reads, so taking them steals nothing; in the order --help lists them.
std::span<const HostKeyInfo> host_keys();

// The row of `action` (not none).
const HostKeyInfo& host_key(HostAction action);

// What a key press does for the host, by the table.
HostAction host_action_for(const KeyDown& key);

// The window's line of its keys at the start: "Alt+Enter fullscreen  Ctrl+F5 shot  ...".
std::string host_keys_line();

}  // namespace velvetreel::host
