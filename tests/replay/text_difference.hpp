// Where a file a run wrote first differs from the one stored for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velvetreel::replay {

struct TextDifference {
    int row = 0;           // 1-based line of the file
    int column = 0;        // 1-based character of that line
    std::string expected;  // what stands there: 'e', or "the end of the row", or "no row"
    std::string actual;
    long characters = 0;  // differing characters in all, a missing or extra one counted each
};

// Nothing when the texts are equal byte for byte.
std::optional<TextDifference> first_difference(std::string_view expected, std::string_view actual);

// "row 112, column 147 (pixel 146,111): expected 'e', got '0'". For the 201-line text of a
// graphics screen the place is also given as a pixel, or as the attribute of the colour line.
std::string describe_difference(const TextDifference& difference, bool graphics_shot);

// Whether the text is a graphics screen's shot: 200 rows of 320 attributes and a colour line.
bool is_graphics_shot(std::string_view text);

}  // namespace velvetreel::replay
