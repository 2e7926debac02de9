/*
 * Translates SDL key codes and modifier bits into the host's own KeyDown, then lets the shared
 * keystroke code decide what the key means. The public functions all go through key_press, so the
 * action lookup, the typed keystroke and the end of a fast-forward agree on which key is which.
 */
#include "host/window/keys.hpp"

namespace velvetreel::host::window {

namespace {

KeyDown key_press(SDL_Keycode key, Uint16 modifiers) {
    KeyDown press;
    // Each KMOD mask covers the left and the right key, so either one counts.
    press.modifiers = {(modifiers & KMOD_SHIFT) != 0, (modifiers & KMOD_CTRL) != 0,
                       (modifiers & KMOD_ALT) != 0};
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        // SDL numbers F1 to F12 consecutively, so the offset from F1 gives the number: F5 is 4
        // past F1, hence 5.
        press.function_key = static_cast<int>(key - SDLK_F1) + 1;
        return press;
    }
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            press.named = NamedKey::enter;
            break;
        case SDLK_ESCAPE:
            press.named = NamedKey::esc;
            break;
        case SDLK_TAB:
            press.named = NamedKey::tab;
            break;
        case SDLK_BACKSPACE:
            press.named = NamedKey::backspace;
            break;
        case SDLK_UP:
            press.named = NamedKey::up;
            break;
        case SDLK_DOWN:
            press.named = NamedKey::down;
            break;
        case SDLK_LEFT:
            press.named = NamedKey::left;
            break;
        case SDLK_RIGHT:
            press.named = NamedKey::right;
            break;
        case SDLK_HOME:
            press.named = NamedKey::home;
            break;
        case SDLK_END:
            press.named = NamedKey::end;
            break;
        case SDLK_PAGEUP:
            press.named = NamedKey::page_up;
            break;
        case SDLK_PAGEDOWN:
            press.named = NamedKey::page_down;
            break;
        case SDLK_INSERT:
            press.named = NamedKey::insert;
            break;
        case SDLK_DELETE:
            press.named = NamedKey::del;
            break;
        case SDLK_PAUSE:
            press.named = NamedKey::pause;
            break;
        // Other keys, letters among them, keep KeyDown's initial name and function key; only the
        // modifiers are filled in.
        default:
            break;
    }
    return press;
}

}  // namespace

HostAction host_action_for(SDL_Keycode key, Uint16 modifiers) {
    return host::host_action_for(key_press(key, modifiers));
}

std::optional<pc::Keystroke> keystroke_for_key(SDL_Keycode key, Uint16 modifiers) {
    return keystroke_for(key_press(key, modifiers));
}

bool ends_fast_forward(SDL_Keycode key) {
    // Modifiers are left out of the comparison, so letting go of Shift, Ctrl or Alt before the key
    // itself does not leave the fast-forward running.
    const KeyDown press = key_press(key, KMOD_NONE);
    const HostKeyInfo& held = host_key(HostAction::fast_forward);
    return press.function_key == held.function_key && press.named == held.named;
}

}  // namespace velvetreel::host::window
