// The BIOS keyboard buffer: fifteen keystrokes, each a character or a zero byte and a scan code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace velvetreel::pc {

// A keystroke as the BIOS stores it. `character` 0 marks a key without a character code (the
// function and cursor keys); the program then sees it as two bytes, 0 and the scan code.
struct Keystroke {
    std::uint8_t character = 0;
    std::uint8_t scan_code = 0;
    friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// The PC's scan codes for the keys the program and its hosts name.
namespace scan {
// clang-format off
inline constexpr std::uint8_t esc = 0x01, backspace = 0x0E, tab = 0x0F, enter = 0x1C, space = 0x39;
inline constexpr std::uint8_t f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f5 = 0x3F, f6 = 0x40;
inline constexpr std::uint8_t f7 = 0x41, f8 = 0x42, f9 = 0x43, f10 = 0x44, f11 = 0x85, f12 = 0x86;
inline constexpr std::uint8_t home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B, right = 0x4D;
inline constexpr std::uint8_t end = 0x4F, down = 0x50, page_down = 0x51, insert = 0x52;
inline constexpr std::uint8_t del = 0x53;
// clang-format on
}  // namespace scan

// The scan code of function key `n` (1-12): plain, or held with Shift, Ctrl or Alt, which the
// BIOS gives scan codes of their own.
enum class KeyShift { none, shift, ctrl, alt };
std::uint8_t function_key_scan_code(int n, KeyShift shift = KeyShift::none);
// The keystroke the PC makes for printable character `c` (with a plausible US-layout scan code).
Keystroke character_keystroke(char c);

class KeyboardBuffer {
  public:
    static constexpr int capacity = 15;

    // A keystroke typed; false when the buffer is full and it is dropped.
    bool push(Keystroke key);
    std::optional<Keystroke> pop();
    bool empty() const { return count_ == 0; }
    int size() const { return count_; }
    // Head := tail: every waiting keystroke is gone.
    void clear() { head_ = tail_ = 0, count_ = 0; }

  private:
    std::array<Keystroke, capacity> slots_{};
    int head_ = 0;
    int tail_ = 0;
    int count_ = 0;
};

}  // namespace velvetreel::pc
