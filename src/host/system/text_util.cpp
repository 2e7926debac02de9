/*
 * Makes outside text fit for a one-line message and reads small numbers from it strictly. shown()
 * and shown_name() both go through escaped(), which asks printable_utf8_length() about each byte
 * from 0x80 up and then copies a whole character or escapes a single byte. The number readers give
 * nullopt for text they cannot take whole, and parse_hundredths() leaves its whole seconds to
 * parse_count(). wrapped() folds text at the spaces word_end() finds. The functions share no
 * state.
 */
#include "host/system/text_util.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace velvetreel::host {

namespace {

// The length of the UTF-8 sequence of a printable character starting at `text[0]`, or 0 when
// the bytes there are not one (a stray byte, an overlong form, a C1 control, a surrogate).
std::size_t printable_utf8_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code = 0;
    // The lead byte gives the length and the top bits of the code. 0x80-0xBF are continuation
    // bytes, 0xC0 and 0xC1 could only start overlong forms, and from 0xF5 the code would pass
    // U+10FFFF, so all of these end in 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, code = lead & 0x07;
    else
        return 0;
    // Must come before the loop, which reads up to byte length - 1.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Indexed by length, the least code that needs that many bytes. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code <= 0x9F) return 0;  // C1 controls
    // Line and paragraph separators, direction overrides and invisible characters: a name
    // could use them to show as another name.
    if ((code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
        (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF)
        return 0;
    return length;
}

}  // namespace

std::string escaped(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // On length 0 only this one byte is escaped and the scan resumes at the next, so C3
            // followed by "A" comes out as \xc3A and the "A" is not lost.
            if (const std::size_t length = printable_utf8_length(text.substr(i))) {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
        }
        ++i;
        switch (c) {
            // The backslash is doubled so that one in the text cannot be mistaken for the start of
            // an escape written here.
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c >= 32 && c < 127) {
                    out += static_cast<char>(c);
                } else {
                    // Two digits, high half first: 0x1B becomes \x1b.
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
        }
    }
    return out;
}

std::string shown_name(const std::filesystem::path& file) {
    // native() hands over the path's own characters unconverted; this compiles only where they are
    // char, as on POSIX systems.
    return escaped(file.native());
}

std::string shown(std::string_view text) {
    constexpr std::size_t longest = 60;
    std::string out = "\"";
    // The cut counts bytes of the input and comes before the escaping, so it never splits an
    // escape, and 60 bytes may grow to 240 characters. A UTF-8 character divided by the cut shows
    // its remaining bytes as \xHH.
    const std::string cut = escaped(text.substr(0, longest));
    out += cut;
    if (text.size() > longest) out += "...";
    out += '"';
    return out;
}

std::optional<long long> parse_count(std::string_view text, long long max) {
    // 18 digits stay below 10^18, which a long long holds, so the loop cannot overflow and `max`
    // can wait until after it. Leading zeros count towards the 18.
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
    // Both tests are needed: from_chars stops quietly at the first character it cannot use, so
    // "12x" and, in fixed format, "1e3" succeed with ptr short of the end.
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
    // Without this "-", "." and the empty text would pass the loop.
    if (digits == 0) return std::nullopt;
    // strtod needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
#endif
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many characters of `b`
    // as `a` has. Only A-Z are folded; other bytes must match exactly.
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

namespace {

// Where the word that `text` starts with ends: at the first space, but not within a short
// parenthesis, so that a point "(139, 53)" stays on one line.
std::size_t word_end(std::string_view text) {
    constexpr std::size_t short_parenthesis = 12;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(') {
            const std::size_t close = text.find(')', i);
            // Jumping to the closing parenthesis skips the spaces inside: in "(139, 53)" it lies 8
            // past the opening one, within 12. A longer or unclosed parenthesis breaks at its
            // spaces like other text.
            if (close != std::string_view::npos && close - i <= short_parenthesis) i = close;
        } else if (text[i] == ' ') {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::string wrapped(std::string_view text, std::size_t first_room, std::size_t indent,
                    std::size_t width, std::string_view line_start) {
    std::string out;
    std::size_t room = first_room;
    std::size_t used = 0;
    while (!text.empty()) {
        const std::size_t space = word_end(text);
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        // The 1 is the space before the word: with room for 10, "alpha beta" (5 + 1 + 4) stays
        // together and "alpha gamma" breaks. As a line with nothing on it never breaks, a word
        // longer than the room stands whole and overruns. Lengths are in bytes.
        if (used > 0 && used + 1 + word.size() > room) {
            out += '\n';
            if (line_start.empty())
                out.append(indent, ' ');
            else
                out += line_start;
            // `indent` must not exceed `width`, or the unsigned difference wraps round. It also
            // stands for the width of `line_start`, whose own length is not measured.
            room = width - indent;
            used = 0;
        } else if (used > 0) {
            out += ' ';
            ++used;
        }
        out += word;
        used += word.size();
    }
    return out;
}

std::optional<int> parse_hundredths(std::string_view text, long long max_seconds) {
    const auto point = text.find('.');
    // Without a point, find() gives npos and substr() the whole text. ".5" fails here, since
    // parse_count() refuses an empty text.
    const auto whole = parse_count(text.substr(0, point), max_seconds);
    if (!whole) return std::nullopt;
    int fraction = 0;
    if (point != std::string_view::npos) {
        const auto digits = text.substr(point + 1);
        if (digits.empty() || digits.size() > 2) return std::nullopt;
        for (const char c : digits)
            if (c < '0' || c > '9') return std::nullopt;
        // A single digit is tenths: "12.5" gives 50 and so 1250, while "0.25" gives 25.
        fraction = (digits[0] - '0') * 10 + (digits.size() == 2 ? digits[1] - '0' : 0);
    }
    // The result fits an int for any fraction as long as `max_seconds` is at most 21,474,835.
    return static_cast<int>(*whole * 100 + fraction);
}

}  // namespace velvetreel::host
