// The program's key reads over the keyboard buffer: the soft-key table, the non-waiting read,
// the waiting read and the discard.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/machine.hpp"

namespace velvetreel::display {

// A key as the program reads it: empty, one character, or a zero byte and a scan code.
class KeyBytes {
  public:
    KeyBytes() = default;
    static KeyBytes character(std::uint8_t c) { return KeyBytes(c, 0, 1); }
    static KeyBytes extended(std::uint8_t scan_code) { return KeyBytes(0, scan_code, 2); }

    bool empty() const { return length_ == 0; }
    int length() const { return length_; }
    std::uint8_t operator[](int i) const { return bytes_[static_cast<std::size_t>(i)]; }
    std::uint8_t& operator[](int i) { return bytes_[static_cast<std::size_t>(i)]; }
    // Exact comparison with a one-character command.
    bool is(char c) const { return length_ == 1 && bytes_[0] == static_cast<std::uint8_t>(c); }
    friend bool operator==(const KeyBytes&, const KeyBytes&) = default;

  private:
    KeyBytes(std::uint8_t a, std::uint8_t b, std::uint8_t n) : bytes_{a, b}, length_(n) {}
    std::array<std::uint8_t, 2> bytes_{};
    std::uint8_t length_ = 0;
};

// Soft keys: twelve strings of at most 15 characters, for F1-F12. A function key whose string is
// not empty is delivered to every read as the string's characters, one per read.
class Keys {
  public:
    static constexpr int soft_key_count = 12;
    static constexpr int soft_key_length = 15;

    explicit Keys(pc::Machine& machine) : machine_(machine) {}

    // F`n` (1-12) delivers `text` (its first 15 characters) from now on.
    void assign_soft_key(int n, std::string_view text);
    void forget_soft_keys();

    // The non-waiting read: empty when nothing is waiting.
    KeyBytes read_key();
    // The waiting read of one character without echo: the first byte of one whole keystroke
    // (0 for a two-byte key).
    std::uint8_t wait_key();
    // Every keystroke typed and not yet read is thrown away.
    void discard_waiting_keys();

  private:
    // The next keystroke as the program sees it, expanding soft keys; false if none waits.
    bool next_key(KeyBytes& out, bool wait);

    pc::Machine& machine_;
    std::array<std::array<char, soft_key_length>, soft_key_count> soft_keys_{};
    std::array<std::uint8_t, soft_key_count> soft_key_lengths_{};
    // The soft-key string being delivered, and how far.
    int expanding_key_ = -1;
    int expanded_chars_ = 0;
};

}  // namespace velvetreel::display
