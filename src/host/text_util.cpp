/*
 * Prepares outside text for plain ASCII messages and reads numbers from it strictly. shown()
 * replaces what it cannot print, the two parsers give nullopt unless the whole text is a number
 * they accept, and the case helpers fold A-Z alone. The functions neither call each other nor
 * share state.
 */
#include "host/text_util.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace velvetreel::host {

std::string shown(std::string_view text) {
    constexpr std::size_t longest = 60;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < longest; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    }
    if (text.size() > longest) out += "...";
    out += '"';
    return out;
}

std::optional<long long> parse_count(std::string_view text, long long max) {
    // With at most 18 digits the value stays below 10^18, so the multiplication cannot overflow
    // before `max` is checked.
    if (text.empty() || text.size() > 18) return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

std::optional<double> parse_fixed_decimal(std::string_view text) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    // A number followed by anything else leaves ptr before the end and is refused, as is one out
    // of a double's range.
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
#else
    // Where the library has no floating-point from_chars: the same syntax checked here, the
    // digits converted by strtod (the "C" locale's, as no locale is ever set).
    std::size_t i = text.starts_with('-') ? 1 : 0;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    // The copy supplies the terminating zero strtod relies on.
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
#endif
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // Equal sizes must be established first, since std::equal takes the length from `a` alone.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

std::string lower_case(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace velvetreel::host
