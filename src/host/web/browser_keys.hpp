// From the browser's key events to the PC's keystrokes, as the window maps its keys.
#pragma once

#include <optional>
#include <string_view>

#include "host/run/keystrokes.hpp"
#include "pc/keyboard.hpp"

namespace velvetreel::host::web {

// What the page does with one key going down.
struct BrowserKeyResult {
    HostAction action = HostAction::none;    // the window's keys, the page's own here
    std::optional<pc::Keystroke> keystroke;  // typed on the PC's keyboard
    // Whether the browser's own use of the key is held back: only for the page's keys and
    // those the show reads (characters, Enter, Esc, F1, F7, F9, F10).
    bool hold_back_default = false;
};

// `key` is KeyboardEvent.key: a character as typed ("z", "?", " ") or a key's name ("Enter",
// "Escape", "F9", "ArrowUp"). With Ctrl, Alt or Meta a character belongs to the browser, as
// the window types no text for such chords either.
BrowserKeyResult browser_key(std::string_view key, KeyModifiers modifiers, bool meta);

}  // namespace velvetreel::host::web
