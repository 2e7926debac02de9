/*
 * Decides what one browser key event means to the page. A printable ASCII character takes a short
 * path of its own; named and function keys are gathered into a KeyDown, offered first to
 * host_action_for() and only then to keystroke_for(). A result left at its defaults gives the key
 * to the browser.
 */
#include "host/web/browser_keys.hpp"

#include <array>
#include <utility>

namespace velvetreel::host::web {

namespace {

// clang-format off
constexpr std::array<std::pair<std::string_view, NamedKey>, 15> named_keys = {{
    {"Enter", NamedKey::enter},       {"Escape", NamedKey::esc},      {"Tab", NamedKey::tab},
    {"Backspace", NamedKey::backspace}, {"ArrowUp", NamedKey::up},    {"ArrowDown", NamedKey::down},
    {"ArrowLeft", NamedKey::left},    {"ArrowRight", NamedKey::right}, {"Home", NamedKey::home},
    {"End", NamedKey::end},           {"PageUp", NamedKey::page_up},  {"PageDown", NamedKey::page_down},
    {"Insert", NamedKey::insert},     {"Delete", NamedKey::del},      {"Pause", NamedKey::pause},
}};
// clang-format on

// The function keys the show reads: F1 leaves, F7, F9 and F10 are soft keys.
bool show_reads_function_key(int n) {
    return n == 1 || n == 7 || n == 9 || n == 10;
}

int function_key_number(std::string_view key) {
    // Refuses "F", "F0" and "F01" as well as longer names. "F12" gives 12, while "F13" is read as
    // 13 and turned into 0, which means no function key.
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F' || key[1] == '0') return 0;
    int n = 0;
    for (const char c : key.substr(1)) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n <= 12 ? n : 0;
}

}  // namespace

BrowserKeyResult browser_key(std::string_view key, KeyModifiers modifiers, bool meta) {
    BrowserKeyResult result;
    // Names of keys are longer than one byte, and so is a character outside ASCII in UTF-8; such a
    // character matches no name below and yields the empty result.
    if (key.size() == 1 && key[0] >= 0x20 && key[0] <= 0x7E) {
        if (modifiers.ctrl || modifiers.alt || meta) return result;
        result.keystroke = pc::character_keystroke(key[0]);
        result.hold_back_default = true;
        return result;
    }
    KeyDown press;
    press.modifiers = modifiers;
    press.function_key = function_key_number(key);
    for (const auto& [name, named] : named_keys)
        if (key == name) press.named = named;
    // Keys such as "Shift" end here.
    if (press.function_key == 0 && !press.named) return result;
    if (meta) return result;
    // The window's own keys are the page's: never typed.
    result.action = host_action_for(press);
    if (result.action != HostAction::none) {
        result.hold_back_default = true;
        return result;
    }
    result.keystroke = keystroke_for(press);
    // Enter and Esc are held back whatever the modifiers. With Alt, a function key still goes
    // through keystroke_for() but keeps its browser default, as the arrows do.
    result.hold_back_default =
        press.named == NamedKey::enter || press.named == NamedKey::esc ||
        (press.function_key != 0 && show_reads_function_key(press.function_key) && !modifiers.alt);
    return result;
}

}  // namespace velvetreel::host::web
