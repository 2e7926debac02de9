#include "flow/speed_argument.hpp"

#include <algorithm>
#include <string>

namespace velvetreel::flow {

namespace {

// The command tail as the speed reader sees it: leading spaces gone, a-z upper-cased.
std::string normalised_tail(std::string_view command_tail) {
    std::size_t start = 0;
    while (start < command_tail.size() && command_tail[start] == ' ')
        ++start;
    std::string tail(command_tail.substr(start));
    for (char& c : tail)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return tail;
}

bool ignored_in_number(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a decimal number the way the BASIC runtime's VAL does: blanks, tabs and line feeds are
// skipped wherever they stand; an optional sign, digits, an optional point and fraction digits;
// reading stops at the first character that cannot continue the number. No number reads as 0.
double read_decimal(std::string_view text) {
    double value = 0;
    double scale = 0;  // 0 before the point, then 0.1, 0.01, ...
    bool negative = false;
    bool sign_allowed = true;
    bool point_seen = false;
    for (char c : text) {
        if (ignored_in_number(c)) continue;
        if (sign_allowed && (c == '+' || c == '-')) {
            negative = c == '-';
            sign_allowed = false;
        } else if (is_digit(c)) {
            sign_allowed = false;
            if (point_seen) {
                value += (c - '0') * scale;
                scale /= 10;
            } else {
                value = value * 10 + (c - '0');
            }
        } else if (c == '.' && !point_seen) {
            sign_allowed = false;
            point_seen = true;
            scale = 0.1;
        } else {
            break;
        }
    }
    return negative ? -value : value;
}

}  // namespace

CommandTailReading read_parts(std::string_view command_tail) {
    const auto trimmed = [](std::string_view text) {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        return text;
    };
    const std::string_view tail = trimmed(command_tail);
    const std::size_t read = std::min<std::size_t>(tail.size(), 2);
    return {trimmed(tail.substr(0, read)), trimmed(tail.substr(read))};
}

std::int16_t parse_speed_argument(std::string_view command_tail) {
    const std::string tail = normalised_tail(command_tail);
    if (tail.empty()) return -1;
    const std::string_view first_two = std::string_view(tail).substr(0, 2);
    return static_cast<std::int16_t>(program::round_half_even(read_decimal(first_two) - 1));
}

void read_speed_argument(program::Program& program) {
    program.step();
    if (normalised_tail(program.config.command_tail).empty()) return;  // frame_delay stays
    program.state.frame_delay = parse_speed_argument(program.config.command_tail);
}

}  // namespace velvetreel::flow
