/*
 * Turns the machine's keystrokes into one- or two-byte keys, replacing a function key by the
 * string assigned to it. Both reads go through next_key, which gives one character per call and
 * keeps its place in expanding_key_ and expanded_chars_ between calls. While a string is being
 * delivered the keyboard is left unread, so keys typed meanwhile come after it.
 */
#include "display/keys.hpp"

#include <algorithm>

namespace velvetreel::display {

namespace {

// F1-F12 as 1-12, 0 for any other scan code.
int function_key_number(std::uint8_t scan_code) {
    // F1 to F10 have consecutive scan codes, so F3 gives 2 + 1 = 3; F11 and F12 lie outside that
    // run.
    if (scan_code >= pc::scan::f1 && scan_code <= pc::scan::f10)
        return scan_code - pc::scan::f1 + 1;
    if (scan_code == pc::scan::f11) return 11;
    if (scan_code == pc::scan::f12) return 12;
    return 0;
}

}  // namespace

void Keys::assign_soft_key(int n, std::string_view text) {
    if (n < 1 || n > soft_key_count) return;
    const auto index = static_cast<std::size_t>(n - 1);
    const std::size_t length = std::min<std::size_t>(text.size(), soft_key_length);
    soft_keys_[index] = {};
    std::copy_n(text.begin(), length, soft_keys_[index].begin());
    soft_key_lengths_[index] = static_cast<std::uint8_t>(length);
    // Reassigning the string being delivered ends its delivery, because expanded_chars_ could lie
    // past the new length.
    if (expanding_key_ == n - 1) expanding_key_ = -1;
}

void Keys::forget_soft_keys() {
    soft_keys_ = {};
    soft_key_lengths_ = {};
    expanding_key_ = -1;
    expanded_chars_ = 0;
}

KeyBytes Keys::read_key() {
    machine_.boundary();
    KeyBytes key;
    next_key(key, false);
    return key;
}

std::uint8_t Keys::wait_key() {
    machine_.boundary();
    KeyBytes key;
    next_key(key, true);
    return key[0];
}

void Keys::discard_waiting_keys() {
    machine_.boundary();
    machine_.spend(machine_.costs().key_read_ns);
    machine_.discard_keys();
    // What is left of a soft-key string counts as typed and not yet read.
    expanding_key_ = -1;
}

bool Keys::next_key(KeyBytes& out, bool wait) {
    // The machine's reads spend their own time; a soft-key character costs the same.
    if (expanding_key_ >= 0) machine_.spend(machine_.costs().key_read_ns);
    if (expanding_key_ < 0) {
        std::optional<pc::Keystroke> keystroke =
            wait ? std::optional<pc::Keystroke>(machine_.wait_key()) : machine_.read_key();
        if (!keystroke) return false;
        if (keystroke->character != 0) {
            out = KeyBytes::character(keystroke->character);
            return true;
        }
        const int n = function_key_number(keystroke->scan_code);
        // Testing n first keeps the index from becoming -1; a function key with an empty string
        // stays a two-byte key.
        if (n == 0 || soft_key_lengths_[static_cast<std::size_t>(n - 1)] == 0) {
            out = KeyBytes::extended(keystroke->scan_code);
            return true;
        }
        expanding_key_ = n - 1;
        expanded_chars_ = 0;
    }
    const auto index = static_cast<std::size_t>(expanding_key_);
    out = KeyBytes::character(
        static_cast<std::uint8_t>(soft_keys_[index][static_cast<std::size_t>(expanded_chars_)]));
    // With a 3-character string, the third read resets expanding_key_, so the fourth goes back to
    // the keyboard.
    if (++expanded_chars_ >= soft_key_lengths_[index]) expanding_key_ = -1;
    return true;
}

}  // namespace velvetreel::display
