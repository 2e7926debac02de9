/*
 * Holds the 8x8 font to its shape rules by walking character codes and testing the row bytes that
 * glyph() returns, with no display involved. A glyph is eight bytes, top row first, with bit 7 as
 * the leftmost pixel. The tests go from codes without a shape, through uniqueness, to spacing and
 * stroke width.
 */
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "pc/font.hpp"

namespace velvetreel::pc {
namespace {

bool blank(const Glyph& g) {
    for (std::uint8_t row : g)
        if (row != 0) return false;
    return true;
}

TEST(Font, CodesOutsidePrintableAsciiAreBlank) {
    for (int code : {0, 7, 13, 31, 127, 128, 176, 219, 255})
        EXPECT_TRUE(blank(glyph(static_cast<std::uint8_t>(code)))) << code;
    EXPECT_TRUE(blank(glyph(' ')));
}

TEST(Font, EveryPrintableCharacterHasItsOwnShape) {
    std::set<Glyph> seen;
    for (int code = 33; code <= 126; ++code) {
        const Glyph& g = glyph(static_cast<std::uint8_t>(code));
        EXPECT_FALSE(blank(g)) << char(code);
        // insert().second is false for a glyph already in the set, so two characters drawn alike
        // fail at the later code.
        EXPECT_TRUE(seen.insert(g).second) << char(code) << " looks like another character";
    }
}

TEST(Font, LettersAndDigitsKeepTheSpacingColumnAndDescendersReachTheBottomRow) {
    constexpr std::string_view descenders = "gjpqy";
    for (int code = 33; code <= 126; ++code) {
        const char c = static_cast<char>(code);
        const bool alphanumeric =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alphanumeric) continue;
        const Glyph& g = glyph(static_cast<std::uint8_t>(code));
        // Bit 0 is the rightmost column; left empty, it keeps neighbouring letters from touching.
        for (std::uint8_t row : g)
            EXPECT_EQ(row & 1, 0) << c;
        EXPECT_EQ(g[7] != 0, descenders.find(c) != std::string_view::npos) << c;
    }
}

TEST(Font, StrokesAreTwoPixelsWide) {
    // The capital I: a serifed bar, its stem two pixels wide in columns 2-3.
    const Glyph& i = glyph('I');
    for (int row = 1; row < 6; ++row)
        EXPECT_EQ(i[static_cast<std::size_t>(row)], 0b0011'0000) << row;
    EXPECT_EQ(glyph('-')[3], 0b1111'1100);
}

}  // namespace
}  // namespace velvetreel::pc
