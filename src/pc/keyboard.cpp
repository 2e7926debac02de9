/*
 * Makes keystrokes from characters and function keys, and holds waiting ones in a ring of slots.
 * The character table is built at compile time, so making a keystroke is one lookup. push writes
 * at the tail and pop takes from the head; the count tells a full ring from an empty one, since
 * head and tail are equal in both.
 */
#include "pc/keyboard.hpp"

#include <array>

namespace velvetreel::pc {

namespace {

// US-layout scan codes of the printable characters 32-126 (shifted characters share the key).
constexpr std::array<std::uint8_t, 95> printable_scan_codes = [] {
    std::array<std::uint8_t, 95> table{};
    auto set = [&](char c, std::uint8_t code) { table[static_cast<std::size_t>(c - 32)] = code; };
    constexpr const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    constexpr const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                       "|ZXCVBNM<>?"};
    // Scan codes rise by one along a row, so its first code is enough: 'e' at index 2 of the
    // second row gets 0x10 + 2 = 0x12, and 'E' the same.
    constexpr std::uint8_t first_codes[] = {0x02, 0x10, 0x1E, 0x2B};
    for (int r = 0; r < 4; ++r) {
        // Only the unshifted row is tested for its end, so both strings of a row must be equally
        // long.
        for (int i = 0; rows[r][i] != '\0'; ++i) {
            set(rows[r][i], static_cast<std::uint8_t>(first_codes[r] + i));
            set(shifted[r][i], static_cast<std::uint8_t>(first_codes[r] + i));
        }
    }
    set(' ', scan::space);
    return table;
}();

}  // namespace

std::uint8_t function_key_scan_code(int n, KeyShift shift) {
    // clang-format off
    //                                F1-F10 base   F11    F12
    struct Row { std::uint8_t first, f11, f12; };
    static constexpr Row plain   = {scan::f1, scan::f11, scan::f12};
    static constexpr Row shifted = {0x54, 0x87, 0x88};
    static constexpr Row control = {0x5E, 0x89, 0x8A};
    static constexpr Row altered = {0x68, 0x8B, 0x8C};
    // clang-format on
    const Row& row = shift == KeyShift::alt     ? altered
                     : shift == KeyShift::ctrl  ? control
                     : shift == KeyShift::shift ? shifted
                                                : plain;
    // F1 to F10 are consecutive, so Ctrl+F3 is 0x5E + 2 = 0x60; F11 and F12 lie outside that run.
    if (n >= 1 && n <= 10) return static_cast<std::uint8_t>(row.first + (n - 1));
    if (n == 11) return row.f11;
    if (n == 12) return row.f12;
    return 0;
}

Keystroke character_keystroke(char c) {
    const auto code = static_cast<unsigned char>(c);
    switch (code) {
        case '\r':
            return {code, scan::enter};
        case 27:
            return {code, scan::esc};
        case 8:
            return {code, scan::backspace};
        case '\t':
            return {code, scan::tab};
        default:
            break;
    }
    if (code >= 32 && code <= 126) return {code, printable_scan_codes[code - 32]};
    return {code, 0};
}

bool KeyboardBuffer::push(Keystroke key) {
    // When full, the new key is lost and the waiting ones stay.
    if (count_ == capacity) return false;
    slots_[static_cast<std::size_t>(tail_)] = key;
    tail_ = (tail_ + 1) % capacity;
    ++count_;
    return true;
}

std::optional<Keystroke> KeyboardBuffer::pop() {
    if (count_ == 0) return std::nullopt;
    const Keystroke key = slots_[static_cast<std::size_t>(head_)];
    head_ = (head_ + 1) % capacity;
    --count_;
    return key;
}

}  // namespace velvetreel::pc
