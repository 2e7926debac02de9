// From SDL's key events to the PC's keystrokes, and the few keys the window keeps for itself.
#pragma once

#include <SDL.h>

#include <optional>
#include <string_view>

#include "host/run/keystrokes.hpp"
#include "pc/keyboard.hpp"

namespace velvetreel::host::window {

// The keys the window keeps (host::host_action_for): keys the program never reads, so taking
// them steals nothing.
HostAction host_action_for(SDL_Keycode key, Uint16 modifiers);
// Whether letting go of `key` ends the fast-forward.
bool ends_fast_forward(SDL_Keycode key);

// A key without a printable character (Enter, Esc, Tab, Backspace, the function, cursor and
// editing keys) as the PC's BIOS stores it. Printable characters, the space bar included, come
// as text instead, so that the layout and Shift decide what is typed.
std::optional<pc::Keystroke> keystroke_for_key(SDL_Keycode key, Uint16 modifiers);

// Calls `type` with the keystroke of every character of `utf8` that the PC's keyboard has
// (printable ASCII); anything else is skipped.
template <typename TypeKey>
void for_each_text_keystroke(std::string_view utf8, TypeKey&& type) {
    for (const char c : utf8)
        if (c >= 0x20 && c <= 0x7E) type(pc::character_keystroke(c));
}

}  // namespace velvetreel::host::window
