/*
 * Maps a host key press two ways: to an action of the host itself, or to the character and scan
 * code pair for the emulated PC. The two functions share no state, and keystroke_for does not
 * leave out the host's own keys: Ctrl+F5 is a screenshot for one and scan code 0x62 for the other.
 * A caller that wants such keys kept from the program has to ask host_action_for first.
 */
#include "host/keystrokes.hpp"

#include <cstdint>

namespace velvetreel::host {

namespace {

// The BIOS gives Shift, Ctrl and Alt with a function key scan codes of their own.
std::uint8_t bios_function_key_scan_code(int n, const KeyModifiers& modifiers) {
    // clang-format off
    //                                F1-F10 base   F11    F12
    struct Row { std::uint8_t first, f11, f12; };
    static constexpr Row plain   = {0x3B, 0x85, 0x86};
    static constexpr Row shifted = {0x54, 0x87, 0x88};
    static constexpr Row control = {0x5E, 0x89, 0x8A};
    static constexpr Row altered = {0x68, 0x8B, 0x8C};
    // clang-format on
    const Row& row = modifiers.alt     ? altered
                     : modifiers.ctrl  ? control
                     : modifiers.shift ? shifted
                                       : plain;
    if (n == 11) return row.f11;
    if (n == 12) return row.f12;
    // F1 is the row's base, so Shift+F3 gives 0x54 + 2 = 0x56. F11 and F12 must return earlier
    // because their codes do not continue the run: plain F10 is 0x44, plain F11 is 0x85.
    return static_cast<std::uint8_t>(row.first + (n - 1));
}

}  // namespace

HostAction host_action_for(const KeyPress& key) {
    const KeyModifiers& m = key.modifiers;
    if (key.named == NamedKey::enter && m.alt) return HostAction::toggle_fullscreen;
    // Ctrl+Alt+F5 is no host action; keystroke_for then gives it the Alt code, as Alt outranks
    // Ctrl there.
    if (m.ctrl && !m.alt) {
        if (key.function_key == 5) return HostAction::take_screenshot;
        if (key.function_key == 7) return HostAction::toggle_recording;
    }
    return HostAction::none;
}

std::optional<pc::Keystroke> keystroke_for(const KeyPress& key) {
    namespace scan = pc::scan;
    // Numbers outside 1 to 12 fall through to the named keys, so the scan code function gets just
    // the range its rows cover.
    if (key.function_key >= 1 && key.function_key <= 12)
        return pc::Keystroke{0, bios_function_key_scan_code(key.function_key, key.modifiers)};
    if (!key.named) return std::nullopt;
    switch (*key.named) {
        case NamedKey::enter:
            return pc::Keystroke{'\r', scan::enter};
        case NamedKey::esc:
            return pc::Keystroke{0x1B, scan::esc};
        case NamedKey::tab:
            // Shift+Tab keeps Tab's scan code but carries character 0, which tells the two apart.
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
    }
    return std::nullopt;
}

}  // namespace velvetreel::host
