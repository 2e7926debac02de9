/*
 * Compares two texts line by line, finds the first place where they differ, counts the differing
 * characters and words the result. first_difference splits both texts with lines_of, and
 * describe_difference turns its record into a sentence, adding a pixel or attribute if told that
 * the text is a graphics shot, which is_graphics_shot can decide. The split lines are views into
 * the caller's text, while the record owns its strings and can outlive both texts.
 */
#include "replay/text_difference.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace velvetreel::replay {

namespace {

constexpr std::size_t screen_width = 320;
constexpr std::size_t screen_height = 200;
constexpr std::size_t colour_count = 16;

// The lines of a text; a last line end closes the last line and opens none.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string shown(char c) {
    if (c >= ' ' && c <= '~') return std::string("'") + c + "'";
    char text[16];
    // Without the cast a negative char would be widened with its sign, and byte ff would print as
    // ffffffff.
    std::snprintf(text, sizeof text, "'\\x%02x'", static_cast<unsigned char>(c));
    return text;
}

}  // namespace

std::optional<TextDifference> first_difference(std::string_view expected, std::string_view actual) {
    if (expected == actual) return std::nullopt;
    const std::vector<std::string_view> want = lines_of(expected);
    const std::vector<std::string_view> got = lines_of(actual);
    std::optional<TextDifference> first;
    long characters = 0;
    for (std::size_t row = 0; row < std::max(want.size(), got.size()); ++row) {
        if (row >= want.size() || row >= got.size()) {
            const std::string_view present = row < want.size() ? want[row] : got[row];
            // An empty row counts as 1, so a row that is missing or extra never leaves the count
            // at 0.
            characters += static_cast<long>(std::max<std::size_t>(present.size(), 1));
            if (!first) {
                const std::string there = present.empty() ? "an empty row" : shown(present.front());
                first = TextDifference{static_cast<int>(row + 1), 1,
                                       row < want.size() ? there : "no row",
                                       row < got.size() ? there : "no row", 0};
            }
            continue;
        }
        const std::string_view w = want[row];
        const std::string_view g = got[row];
        const std::size_t common = std::min(w.size(), g.size());
        for (std::size_t column = 0; column < common; ++column) {
            if (w[column] == g[column]) continue;
            ++characters;
            if (!first)
                first = TextDifference{static_cast<int>(row + 1), static_cast<int>(column + 1),
                                       shown(w[column]), shown(g[column]), 0};
        }
        // The tail of the longer row counts as well: abc against ab adds 1.
        characters += static_cast<long>(std::max(w.size(), g.size()) - common);
        // With no earlier difference the common part is equal, so the rows part right after it,
        // where the shorter one has ended.
        if (!first && w.size() != g.size())
            first = TextDifference{static_cast<int>(row + 1), static_cast<int>(common + 1),
                                   common < w.size() ? shown(w[common]) : "the end of the row",
                                   common < g.size() ? shown(g[common]) : "the end of the row", 0};
    }
    if (!first) {
        // Equal line by line: only a line end differs (the last one, or a carriage return).
        first = TextDifference{static_cast<int>(want.size()), 1, "other line ends",
                               "other line ends", 0};
        characters = 1;
    }
    // The records above are made with a count of 0, because the total is known only after the last
    // row.
    first->characters = characters;
    return first;
}

std::string describe_difference(const TextDifference& difference, bool graphics_shot) {
    std::string place =
        "row " + std::to_string(difference.row) + ", column " + std::to_string(difference.column);
    const auto row = static_cast<std::size_t>(difference.row);
    const auto column = static_cast<std::size_t>(difference.column);
    // Row 112, column 147 becomes pixel 146,111, and row 201, column 6 becomes attribute 5. A
    // place beyond these ranges, such as column 321, gets no addition.
    if (graphics_shot && row <= screen_height && column <= screen_width)
        place += " (pixel " + std::to_string(column - 1) + "," + std::to_string(row - 1) + ")";
    else if (graphics_shot && row == screen_height + 1 && column <= colour_count)
        place += " (the colour of attribute " + std::to_string(column - 1) + ")";
    return place + ": expected " + difference.expected + ", got " + difference.actual;
}

bool is_graphics_shot(std::string_view text) {
    const std::vector<std::string_view> lines = lines_of(text);
    // The line count is tested first, so front and back are not reached for an empty text. The
    // rows between them are not measured.
    return lines.size() == screen_height + 1 && lines.front().size() == screen_width &&
           lines.back().size() == colour_count;
}

}  // namespace velvetreel::replay
