// Small text helpers for messages built from outside input.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velvetreel::host {

// `text` made safe to show in a one-line message: quoted, escaped as escaped() does, long text
// cut.
std::string shown(std::string_view text);

// `text` with every byte a terminal could act on written as an escape: control bytes as \n,
// \t, \r or \xHH, a backslash as \\, and as \xHH the bytes that are not UTF-8 or that
// encode its C1 controls, line separators, direction overrides and invisible characters.
// Printable text, in any script, is kept as it is.
std::string escaped(std::string_view text);

// A file name as messages show it: escaped, whole.
std::string shown_name(const std::filesystem::path& file);

// A whole number of decimal digits only (no sign, no spaces), at most `max`.
std::optional<long long> parse_count(std::string_view text, long long max);

// `text` folded into lines of at most `width` characters for --help and the like: each line but
// the first starts with `line_start`, or else `indent` spaces; the first starts where the caller
// stands, `first_room` from its end. A short parenthesis, "(139, 53)", is never broken.
std::string wrapped(std::string_view text, std::size_t first_room, std::size_t indent,
                    std::size_t width, std::string_view line_start = {});

// Seconds to the hundredth ("12", "12.5", "0.25") as hundredths; at most `max_seconds` whole.
std::optional<int> parse_hundredths(std::string_view text, long long max_seconds);

// A decimal number in fixed notation ("12", "-0.5", "3."), the whole of `text`.
std::optional<double> parse_fixed_decimal(std::string_view text);

bool equals_ignoring_case(std::string_view a, std::string_view b);
std::string lower_case(std::string_view text);

}  // namespace velvetreel::host
