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

pc::KeyShift shift_of(Uint16 modifiers) {
    return alt(modifiers)     ? pc::KeyShift::alt
           : ctrl(modifiers)  ? pc::KeyShift::ctrl
           : shift(modifiers) ? pc::KeyShift::shift
                              : pc::KeyShift::none;
}

}  // namespace

HostAction host_action_for(SDL_Keycode key, Uint16 modifiers) {
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt(modifiers))
        return HostAction::toggle_fullscreen;
    if (ctrl(modifiers) && !alt(modifiers)) {
        switch (key) {
            case SDLK_F5:
                return HostAction::take_screenshot;
            case SDLK_F7:
                return HostAction::toggle_recording;
            case SDLK_F8:
                return HostAction::toggle_mute;
            case SDLK_F11:
                return HostAction::toggle_aspect;
            case SDLK_F12:
                return HostAction::next_filter;
            default:
                break;
        }
    }
    if (key == SDLK_PAUSE && !ctrl(modifiers)) return HostAction::toggle_pause;
    if (key == SDLK_F12 && alt(modifiers) && !ctrl(modifiers)) return HostAction::fast_forward;
    return HostAction::none;
}

bool ends_fast_forward(SDL_Keycode key) {
    return key == SDLK_F12;
}

std::optional<pc::Keystroke> keystroke_for_key(SDL_Keycode key, Uint16 modifiers) {
    namespace scan = pc::scan;
    if (const int n = function_key_number(key); n != 0)
        return pc::Keystroke{0, pc::function_key_scan_code(n, shift_of(modifiers))};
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
