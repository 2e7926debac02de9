/*
 * Keeps the table of keys the hosts take for themselves and answers three questions from it: which
 * action a key press means, which row describes an action, and what the line of window keys says.
 * Matching and wording share a row, so changing a key means changing both its match fields and its
 * `keys` text.
 */
#include "host/options/host_keys.hpp"

#include <array>

namespace velvetreel::host {

namespace {

using enum HostAction;
using enum Held;

// clang-format off
constexpr std::array<HostKeyInfo, 8> host_key_table = {{
    {toggle_fullscreen, 0,  NamedKey::enter, either, yes, "Alt+Enter", "fullscreen",
     "toggle fullscreen"},
    {take_screenshot,   5,  std::nullopt,    yes,    no,  "Ctrl+F5",   "shot",
     "screenshot: two PNG files in the capture directory (the enlarged one through the filter "
     "in force)"},
    {toggle_recording,  7,  std::nullopt,    yes,    no,  "Ctrl+F7",   "record",
     "start or stop a GIF recording in the capture directory"},
    {toggle_pause,      0,  NamedKey::pause, no,     either, "Pause, Alt+Pause", "",
     "pause and resume: emulated time stops; keys typed meanwhile are kept and typed on resume"},
    {fast_forward,      12, std::nullopt,    no,     yes, "Alt+F12, held", "fast",
     "fast-forward: the show at the multiple of its pace that --fast-forward sets (max: as "
     "fast as the machine goes); let go, the normal pace at once"},
    {toggle_mute,       8,  std::nullopt,    yes,    no,  "Ctrl+F8",   "mute",
     "mute and unmute the bell"},
    {toggle_aspect,     11, std::nullopt,    yes,    no,  "Ctrl+F11",  "4:3",
     "the 4:3 shape on and off (square pixels)"},
    {next_filter,       12, std::nullopt,    yes,    no,  "Ctrl+F12",  "filter",
     "the next filter: nearest, sharp, linear, CRT"},
}};
// clang-format on

bool holds(Held wanted, bool held) {
    // For yes or no, the two comparisons agree just when the modifier is in the wanted state: no
    // with nothing held gives false == false, a match.
    return wanted == either || (wanted == yes) == held;
}

}  // namespace

std::span<const HostKeyInfo> host_keys() {
    return host_key_table;
}

const HostKeyInfo& host_key(HostAction action) {
    for (const HostKeyInfo& host_key : host_key_table)
        if (host_key.action == action) return host_key;
    return host_key_table.front();  // none has no row; no caller asks for it
}

// Function key and named key must both match, so a key that is neither (0 and nullopt) finds no
// row and gives none. Shift is not looked at. Alt+F12 is fast_forward and Ctrl+F12 next_filter,
// but Ctrl+Alt+F12 is neither, as each row wants the other modifier up.
HostAction host_action_for(const KeyDown& key) {
    for (const HostKeyInfo& host_key : host_key_table)
        if (key.function_key == host_key.function_key && key.named == host_key.named &&
            holds(host_key.ctrl, key.modifiers.ctrl) && holds(host_key.alt, key.modifiers.alt))
            return host_key.action;
    return none;
}

std::string host_keys_line() {
    std::string line;
    for (const HostKeyInfo& key : host_key_table) {
        if (!line.empty()) line += "  ";
        // Only the part before the first comma is shown: "Alt+F12, held" becomes "Alt+F12".
        // Without a comma find gives npos and substr keeps the whole text.
        line += key.keys.substr(0, key.keys.find(','));
        if (!key.label.empty()) line.append(" ").append(key.label);
    }
    return line;
}

}  // namespace velvetreel::host
