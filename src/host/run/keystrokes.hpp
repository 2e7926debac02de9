// The keys of a real keyboard as the PC's BIOS stores them: shared by the window and the page,
// each of which names its keys its own way. The keys the hosts keep for themselves are the
// table's of host/options/host_keys.hpp.
#pragma once

#include <optional>

#include "host/options/host_keys.hpp"
#include "pc/keyboard.hpp"

namespace velvetreel::host {

// The keystroke of a function key or a named key. Printable characters, the space bar included,
// are typed as characters instead (pc::character_keystroke), so that the layout and Shift decide
// what is typed.
std::optional<pc::Keystroke> keystroke_for(const KeyDown& key);

}  // namespace velvetreel::host
