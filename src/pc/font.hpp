// The 8 x 8 character ROM: one glyph for every printable ASCII character.
#pragma once

#include <array>
#include <cstdint>

namespace velvetreel::pc {

// Row 0 is the top row; bit 7 of a row is its leftmost pixel.
using Glyph = std::array<std::uint8_t, 8>;

// The glyph of character code `code`; codes outside 32-126 show as a blank cell.
const Glyph& glyph(std::uint8_t code);

}  // namespace velvetreel::pc
