/*
 * Turns a pressed key into the pair the BIOS keeps, a character and a scan code. Function keys are
 * tried first, by number and modifiers, then named keys through a fixed table; a key in neither
 * group gives an empty result, which the caller must handle.
 */
#include "host/run/keystrokes.hpp"

namespace velvetreel::host {

namespace {

// One modifier wins when several are held, Alt before Ctrl before Shift: Ctrl+Shift with a
// function key counts as Ctrl.
pc::KeyShift shift_of(const KeyModifiers& modifiers) {
    return modifiers.alt     ? pc::KeyShift::alt
           : modifiers.ctrl  ? pc::KeyShift::ctrl
           : modifiers.shift ? pc::KeyShift::shift
                             : pc::KeyShift::none;
}

}  // namespace

std::optional<pc::Keystroke> keystroke_for(const KeyDown& key) {
    namespace scan = pc::scan;
    // A number outside 1 to 12 falls through to the named keys.
    if (key.function_key >= 1 && key.function_key <= 12)
        return pc::Keystroke{0,
                             pc::function_key_scan_code(key.function_key, shift_of(key.modifiers))};
    if (!key.named) return std::nullopt;
    switch (*key.named) {
        case NamedKey::enter:
            return pc::Keystroke{'\r', scan::enter};
        case NamedKey::esc:
            return pc::Keystroke{0x1B, scan::esc};
        // Shift+Tab keeps Tab's scan code but has character 0, so a program can tell the two
        // apart. No other named key looks at the modifiers.
        case NamedKey::tab:
            return key.modifiers.shift ? pc::Keystroke{0, scan::tab}
                                       : pc::Keystroke{'\t', scan::tab};
        case NamedKey::backspace:
            return pc::Keystroke{'\b', scan::backspace};
        case NamedKey::up:
            return pc::Keystroke{0, scan::up};
        case NamedKey::down:
            return pc::Keystroke{0, scan::down};
        case NamedKey::left:
            return pc::Keystroke{0, scan::left};
        case NamedKey::right:
            return pc::Keystroke{0, scan::right};
        case NamedKey::home:
            return pc::Keystroke{0, scan::home};
        case NamedKey::end:
            return pc::Keystroke{0, scan::end};
        case NamedKey::page_up:
            return pc::Keystroke{0, scan::page_up};
        case NamedKey::page_down:
            return pc::Keystroke{0, scan::page_down};
        case NamedKey::insert:
            return pc::Keystroke{0, scan::insert};
        case NamedKey::del:
            return pc::Keystroke{0, scan::del};
        case NamedKey::pause:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace velvetreel::host
