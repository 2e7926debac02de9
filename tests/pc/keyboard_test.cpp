/*
 * Tests the fixed-size key ring and the two lookups that turn a function key number or a character
 * into scan codes. A keystroke pairs a character with a scan code, and a function key carries 0 as
 * its character. The ring is driven through its public calls alone, so order, the refusal when
 * full and the empty result are seen from outside.
 */
#include <gtest/gtest.h>

#include "pc/keyboard.hpp"

namespace velvetreel::pc {
namespace {

TEST(KeyboardBuffer, KeepsFifteenKeystrokesInOrderAndDropsTheSixteenth) {
    KeyboardBuffer buffer;
    // Run the ring round once first, so that the kept keys wrap past its end.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(buffer.push({'x', 0}));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(buffer.pop());
    // Ten slots have been used and freed by now, so these fifteen pushes start inside the ring and
    // cross its end.
    for (int i = 0; i < KeyboardBuffer::capacity; ++i)
        EXPECT_TRUE(buffer.push({static_cast<std::uint8_t>('a' + i), 0})) << i;
    EXPECT_FALSE(buffer.push({'!', 0}));
    EXPECT_EQ(buffer.size(), 15);
    for (int i = 0; i < KeyboardBuffer::capacity; ++i) {
        const auto key = buffer.pop();
        ASSERT_TRUE(key);
        EXPECT_EQ(key->character, 'a' + i);
    }
    EXPECT_FALSE(buffer.pop());
    EXPECT_TRUE(buffer.empty());
}

TEST(KeyboardBuffer, ClearEmptiesIt) {
    KeyboardBuffer buffer;
    buffer.push({'a', 0x1E});
    buffer.push({0, scan::f1});
    buffer.clear();
    EXPECT_TRUE(buffer.empty());
    EXPECT_FALSE(buffer.pop());
    EXPECT_TRUE(buffer.push({'b', 0x30}));
    EXPECT_EQ(buffer.pop(), (Keystroke{'b', 0x30}));
}

TEST(Keyboard, FunctionKeyScanCodes) {
    // F1 to F10 run on from 0x3B, so F7 is 0x3B + 6 = 0x41. F11 and F12 lie apart from that run,
    // and numbers outside 1 to 12 give 0.
    const std::pair<int, std::uint8_t> cases[] = {{1, 0x3B},  {7, 0x41},  {9, 0x43}, {10, 0x44},
                                                  {11, 0x85}, {12, 0x86}, {0, 0},    {13, 0}};
    for (const auto& [n, code] : cases)
        EXPECT_EQ(function_key_scan_code(n), code) << "F" << n;
}

TEST(Keyboard, CharacterKeystrokesCarryUsLayoutScanCodes) {
    // Shift changes the character but not the key: 'z' and 'Z' share 0x2C, '1' and '!' share 0x02.
    const std::pair<char, Keystroke> cases[] = {
        {'a', {'a', 0x1E}}, {'Z', {'Z', 0x2C}},   {'z', {'z', 0x2C}}, {'x', {'x', 0x2D}},
        {'c', {'c', 0x2E}}, {'1', {'1', 0x02}},   {'!', {'!', 0x02}}, {'0', {'0', 0x0B}},
        {' ', {' ', 0x39}}, {'?', {'?', 0x35}},   {'/', {'/', 0x35}}, {'q', {'q', 0x10}},
        {'\r', {13, 0x1C}}, {'\x1b', {27, 0x01}}, {'m', {'m', 0x32}}, {'\\', {'\\', 0x2B}},
    };
    for (const auto& [c, key] : cases)
        EXPECT_EQ(character_keystroke(c), key) << int(c);
}

}  // namespace
}  // namespace velvetreel::pc
