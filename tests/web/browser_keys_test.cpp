// The browser's keys as the PC's keystrokes: the same as the window types for the same key.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "host/web/browser_keys.hpp"

namespace velvetreel::host::web {
namespace {

// Runs browser_key over a table of key presses and checks the three parts of its answer apart: the
// PC keystroke if there is one, the action for the page itself, and whether the browser's default
// is held back. These parts vary separately, so a row may type a keystroke and still leave the key
// to the browser, as F5 does, or type nothing and be held back for an action, as Ctrl+F5 is. Rows
// are independent and share no state, so a new key needs just a new row.
struct KeyCase {
    std::string_view key;
    KeyModifiers modifiers;
    bool meta;
    // Empty when the press must give the program nothing, which differs from a keystroke whose
    // character is 0, as F1 has.
    std::optional<pc::Keystroke> typed;
    HostAction action;
    bool held_back;
};

// The fields are set by position: shift, then ctrl, then alt. Meta is no part of KeyModifiers and
// goes to browser_key as an argument of its own, so each row carries it separately.
constexpr KeyModifiers none{};
constexpr KeyModifiers shift{true, false, false};
constexpr KeyModifiers ctrl{false, true, false};
constexpr KeyModifiers alt{false, false, true};

TEST(BrowserKeys, TypeWhatTheWindowTypesAndHoldBackOnlyTheShowsKeys) {
    namespace scan = pc::scan;
    // Modifiers can change the keystroke as well as block it: Shift+F1 is expected as scan code
    // 0x54 and not scan::f1, and Shift+Tab keeps Tab's scan code but loses its character. The last
    // rows pin the edges: F0 and F13 lie just outside the function keys, and an empty key name has
    // to give nothing.
    const KeyCase cases[] = {
        // Characters as typed, Shift already applied by the browser's layout.
        {"z", none, false, pc::character_keystroke('z'), HostAction::none, true},
        {"Z", shift, false, pc::character_keystroke('Z'), HostAction::none, true},
        {"?", shift, false, pc::character_keystroke('?'), HostAction::none, true},
        {" ", none, false, pc::character_keystroke(' '), HostAction::none, true},
        // With Ctrl, Alt or Meta a character is the browser's.
        {"r", ctrl, false, std::nullopt, HostAction::none, false},
        {"x", alt, false, std::nullopt, HostAction::none, false},
        {"c", none, true, std::nullopt, HostAction::none, false},
        // Keys without a character; the show reads Enter, Esc, F1, F7, F9 and F10.
        {"Enter", none, false, pc::Keystroke{'\r', scan::enter}, HostAction::none, true},
        {"Escape", none, false, pc::Keystroke{0x1B, scan::esc}, HostAction::none, true},
        {"F1", none, false, pc::Keystroke{0, scan::f1}, HostAction::none, true},
        {"F7", none, false, pc::Keystroke{0, scan::f7}, HostAction::none, true},
        {"F9", none, false, pc::Keystroke{0, scan::f9}, HostAction::none, true},
        {"F10", none, false, pc::Keystroke{0, scan::f10}, HostAction::none, true},
        {"F1", shift, false, pc::Keystroke{0, 0x54}, HostAction::none, true},
        {"F10", ctrl, false, pc::Keystroke{0, 0x67}, HostAction::none, true},
        {"F11", alt, false, pc::Keystroke{0, 0x8B}, HostAction::none, false},
        // Typed, but the browser keeps them: the show never reads them.
        {"F5", none, false, pc::Keystroke{0, scan::f5}, HostAction::none, false},
        {"F11", none, false, pc::Keystroke{0, scan::f11}, HostAction::none, false},
        {"Tab", none, false, pc::Keystroke{'\t', scan::tab}, HostAction::none, false},
        {"Tab", shift, false, pc::Keystroke{0, scan::tab}, HostAction::none, false},
        {"Backspace", none, false, pc::Keystroke{'\b', scan::backspace}, HostAction::none, false},
        {"ArrowUp", none, false, pc::Keystroke{0, scan::up}, HostAction::none, false},
        {"PageDown", none, false, pc::Keystroke{0, scan::page_down}, HostAction::none, false},
        {"Delete", none, false, pc::Keystroke{0, scan::del}, HostAction::none, false},
        // The page's own keys, the window's: never typed.
        {"Enter", alt, false, std::nullopt, HostAction::toggle_fullscreen, true},
        {"F5", ctrl, false, std::nullopt, HostAction::take_screenshot, true},
        {"F7", ctrl, false, std::nullopt, HostAction::toggle_recording, true},
        {"F8", ctrl, false, std::nullopt, HostAction::toggle_mute, true},
        {"F11", ctrl, false, std::nullopt, HostAction::toggle_aspect, true},
        {"F12", ctrl, false, std::nullopt, HostAction::next_filter, true},
        {"F12", alt, false, std::nullopt, HostAction::fast_forward, true},
        {"Pause", none, false, std::nullopt, HostAction::toggle_pause, true},
        {"Pause", alt, false, std::nullopt, HostAction::toggle_pause, true},
        // Not keys of the PC.
        {"Shift", shift, false, std::nullopt, HostAction::none, false},
        {"F13", none, false, std::nullopt, HostAction::none, false},
        {"F0", none, false, std::nullopt, HostAction::none, false},
        {"é", none, false, std::nullopt, HostAction::none, false},
        {"Dead", none, false, std::nullopt, HostAction::none, false},
        {"", none, false, std::nullopt, HostAction::none, false},
    };
    for (const auto& c : cases) {
        const BrowserKeyResult result = browser_key(c.key, c.modifiers, c.meta);
        // The failing row is named by its key and modifiers, since several rows share a key: F11
        // stands here plain, with Alt and with Ctrl.
        const auto name = std::string(c.key) + (c.modifiers.shift ? " +Shift" : "") +
                          (c.modifiers.ctrl ? " +Ctrl" : "") + (c.modifiers.alt ? " +Alt" : "") +
                          (c.meta ? " +Meta" : "");
        // Presence is compared first, and the fields only when both sides have a keystroke, so a
        // missing one is reported as a failure and an empty optional is not read.
        EXPECT_EQ(result.keystroke.has_value(), c.typed.has_value()) << name;
        if (result.keystroke && c.typed) {
            EXPECT_EQ(result.keystroke->character, c.typed->character) << name;
            EXPECT_EQ(result.keystroke->scan_code, c.typed->scan_code) << name;
        }
        EXPECT_EQ(result.action, c.action) << name;
        // Checked for each row, because holding back too much would take the browser's own keys,
        // such as Tab, from the user.
        EXPECT_EQ(result.hold_back_default, c.held_back) << name;
    }
}

}  // namespace
}  // namespace velvetreel::host::web
