#include "host/window/keys.hpp"

namespace velvetreel::host::window {

namespace {

bool alt(Uint16 modifiers) {
    return (modifiers & KMOD_ALT) != 0;
}
bool ctrl(Uint16 modifiers) {
    return (modifiers & KMOD_CTRL) != 0;
}
bool shift(Uint16 modifiers) {
    return (modifiers & KMOD_SHIFT) != 0;
}

// 1-12 for F1-F12, else 0.
int function_key_number(SDL_Keycode key) {
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<int>(key - SDLK_F1) + 1;
    return 0;
}

// The BIOS gives Shift, Ctrl and Alt with a function key scan codes of their own.
std::uint8_t bios_function_key_scan_code(int n, Uint16 modifiers) {
    // clang-format off
    //                                F1-F10 base   F11    F12
    struct Row { std::uint8_t first, f11, f12; };
    static constexpr Row plain   = {0x3B, 0x85, 0x86};
    static constexpr Row shifted = {0x54, 0x87, 0x88};
    static constexpr Row control = {0x5E, 0x89, 0x8A};
    static constexpr Row altered = {0x68, 0x8B, 0x8C};
    // clang-format on
    const Row& row = alt(modifiers)     ? altered
                     : ctrl(modifiers)  ? control
                     : shift(modifiers) ? shifted
                                        : plain;
    if (n == 11) return row.f11;
    if (n == 12) return row.f12;
    return static_cast<std::uint8_t>(row.first + (n - 1));
}

}  // namespace

HostAction host_action_for(SDL_Keycode key, Uint16 modifiers) {
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt(modifiers))
        return HostAction::toggle_fullscreen;
    if (ctrl(modifiers) && !alt(modifiers)) {
        if (key == SDLK_F5) return HostAction::take_screenshot;
        if (key == SDLK_F7) return HostAction::toggle_recording;
    }
    return HostAction::none;
}

std::optional<pc::Keystroke> keystroke_for_key(SDL_Keycode key, Uint16 modifiers) {
    namespace scan = pc::scan;
    if (const int n = function_key_number(key); n != 0)
        return pc::Keystroke{0, bios_function_key_scan_code(n, modifiers)};
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return pc::Keystroke{'\r', scan::enter};
        case SDLK_ESCAPE:
            return pc::Keystroke{0x1B, scan::esc};
        case SDLK_TAB:
            return shift(modifiers) ? pc::Keystroke{0, scan::tab} : pc::Keystroke{'\t', scan::tab};
        case SDLK_BACKSPACE:
            return pc::Keystroke{'\b', scan::backspace};
        case SDLK_UP:
            return pc::Keystroke{0, scan::up};
        case SDLK_DOWN:
            return pc::Keystroke{0, scan::down};
        case SDLK_LEFT:
            return pc::Keystroke{0, scan::left};
        case SDLK_RIGHT:
            return pc::Keystroke{0, scan::right};
        case SDLK_HOME:
            return pc::Keystroke{0, scan::home};
        case SDLK_END:
            return pc::Keystroke{0, scan::end};
        case SDLK_PAGEUP:
            return pc::Keystroke{0, scan::page_up};
        case SDLK_PAGEDOWN:
            return pc::Keystroke{0, scan::page_down};
        case SDLK_INSERT:
            return pc::Keystroke{0, scan::insert};
        case SDLK_DELETE:
            return pc::Keystroke{0, scan::del};
        default:
            return std::nullopt;
    }
}

}  // namespace velvetreel::host::window
