// The notice screen shown before anything else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "program/program.hpp"

namespace velvetreel::flow {

inline constexpr int notice_line_count = 18;
// The eighteen lines (1,390 characters) and six separator pairs.
inline constexpr std::size_t notice_bytes = 1'402;

// The bytes of the notice, separator pairs (255, 255) included.
std::string notice_text();

// Line `n` (1-18) of the notice, without its separator pair.
std::string_view notice_line(int n);

// Prints the notice from row 24 so that it exactly fills the text window, and waits for a key.
void show_notice(program::Program& program);

}  // namespace velvetreel::flow
