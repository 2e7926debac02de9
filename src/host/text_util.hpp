// Small text helpers for messages built from outside input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velvetreel::host {

// `text` made safe to show in a one-line message: quoted, control bytes as '?', long text cut.
std::string shown(std::string_view text);

// A whole number of decimal digits only (no sign, no spaces), at most `max`.
std::optional<long long> parse_count(std::string_view text, long long max);

// A decimal number in fixed notation ("12", "-0.5", "3."), the whole of `text`.
std::optional<double> parse_fixed_decimal(std::string_view text);

bool equals_ignoring_case(std::string_view a, std::string_view b);
std::string lower_case(std::string_view text);

}  // namespace velvetreel::host
