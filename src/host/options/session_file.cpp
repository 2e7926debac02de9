/*
 * Turns session text into a SessionFile and back, and gathers the keys of a running program into a
 * key script. Parsing takes one line at a time: a colon in the first word marks key script items,
 * which are joined into one string, while other lines become the argument or a setting checked by
 * name. Reading from disk wraps that parser and puts the file's name before its messages. Writing
 * quotes the argument where a line could not hold it, and parsing undoes exactly that quoting. The
 * key log is filled in the order keys are taken and later written as lines the parser accepts as
 * key script items.
 */
#include "host/options/session_file.hpp"

#include <cctype>
#include <cerrno>
#include <optional>
#include <stdexcept>

#include "host/options/key_script.hpp"
#include "host/system/system_services.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

// The result is a view into the caller's text, so it lives no longer than that text. Carriage
// returns count as blanks, which lets files with CRLF line ends parse like any other.
std::string_view trimmed(std::string_view line) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && is_space(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && is_space(line.back()))
        line.remove_suffix(1);
    return line;
}

// A value as a line holds it: as it is, or, when a line could not hold it as it is (a line
// break, a control byte, blanks at either end, a quote first), quoted with its backslashes,
// quotes and control bytes escaped, so that reading it back gives every byte again.
std::string line_value(std::string_view value) {
    const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
    // An empty value is plain, and testing that first keeps front() and back() from being called
    // on nothing.
    bool plain = value.empty() ||
                 (!is_blank(value.front()) && !is_blank(value.back()) && value.front() != '"');
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would otherwise
    // be negative and be taken for control bytes.
    for (const char c : value)
        plain = plain && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
    if (plain) return std::string(value);
    std::string text = "\"";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            text += '\\';
            text += c;
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            // Two digits are written even for small bytes, since the reader takes exactly two:
            // byte 0x1b gives \x1b, and byte 1 gives \x01.
            static constexpr char hex[] = "0123456789abcdef";
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 15];
        } else {
            text += c;
        }
    }
    return text + '"';
}

// The value line_value wrote; nullopt for a quoted value with an escape it never writes.
std::optional<std::string> value_of_line(std::string_view text) {
    // Text without a quote at both ends is taken literally, so a"b and a lone quote come back
    // unchanged.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
    text = text.substr(1, text.size() - 2);
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            value += text[i];
            continue;
        }
        // Steps from the backslash to the character it escapes; a backslash that ends the text
        // escapes nothing and makes the value invalid.
        if (++i == text.size()) return std::nullopt;
        const char c = text[i];
        if (c == '\\' || c == '"') {
            value += c;
        } else if (c == 'n' || c == 't') {
            value += c == 'n' ? '\n' : '\t';
        } else if (c == 'x' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // Both characters are known to be hex digits here, so stoi cannot throw. Skipping two
            // leaves i on the last digit, and the loop's own step moves past it: \x41 gives A.
            value += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return value;
}

}  // namespace

SessionFile parse_session_file(std::string_view text) {
    SessionFile session;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // The rest is cut off before any continue below, so each turn shortens the text and the
        // loop ends, with or without a final line break.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Blank and comment lines count too, so the number in a message is the one an editor
        // shows.
        ++number;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t space = line.find_first_of(" \t");
        const std::string_view word = line.substr(0, space);
        const std::string_view value =
            space == std::string_view::npos ? std::string_view{} : trimmed(line.substr(space));
        // Only the first word is searched: in "clock 14:03:22.17" the colons stand in the value,
        // so the line is still a setting.
        if (word.find(':') != std::string_view::npos) {
            // Key script items.
            if (!session.keys.empty()) session.keys += ' ';
            session.keys += line;
            continue;
        }
        // Builds the error and leaves the throwing to the caller.
        const auto fail = [&](const std::string& why) {
            return std::runtime_error("line " + std::to_string(number) + ": " + why);
        };
        if (word == "argument") {
            const auto argument = value_of_line(value);
            if (!argument)
                throw fail(
                    "argument: a quoted value with an escape other than \\\\, \\\", \\n, \\t or "
                    "\\xHH");
            // A repeated argument line replaces the earlier one, while repeated settings are all
            // kept in order.
            session.argument = *argument;
            continue;
        }
        const std::string option = "--" + std::string(word);
        bool known = false;
        for (const auto setting : session_settings)
            known = known || option == setting;
        if (!known)
            throw fail(shown(word) +
                       " is neither a setting (clock, machine-speed, adapter, video-memory, "
                       "max-frames, argument) nor a key script item");
        if (value.empty()) throw fail(std::string(word) + " needs a value");
        // Only the name and the presence of a value are checked here; whether the value makes
        // sense is left to whoever applies the setting.
        session.settings.emplace_back(option, std::string(value));
    }
    return session;
}

SessionFile read_session_file(const std::filesystem::path& file) {
    const WholeFile read = read_whole_file(file.string(), largest_session_bytes);
    if (read.error != 0) {
        if (read.error == EFBIG)
            throw std::runtime_error(shown_name(file) +
                                     " is larger than any key script or session (" +
                                     size_text(largest_session_bytes) + ")");
        throw std::runtime_error(shown_name(file) + " " + read.problem);
    }
    try {
        return parse_session_file(read.text);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(shown_name(file) + ", " + error.what());
    }
}

std::string session_file_text(const SessionFile& session) {
    std::string text =
        "# velvetreel session: the keys typed, as the program took them, and what the run\n"
        "# started from. Replay it:  velvetreel --headless --replay FILE [--record FILE.mp4]\n";
    // Dropping two characters relies on each option being stored with its leading dashes, as
    // parse_session_file stores it.
    for (const auto& [option, value] : session.settings)
        text += option.substr(2) + ' ' + value + '\n';
    if (!session.argument.empty()) text += "argument " + line_value(session.argument) + '\n';
    text += session.keys;
    if (!session.keys.empty() && session.keys.back() != '\n') text += '\n';
    return text;
}

void KeyLog::add(const KeyMoment& moment, pc::Keystroke key) {
    // Only the last item is compared, which keeps the keys in typed order: a moment that comes
    // back after another one starts a new item.
    if (items_.empty() || !(items_.back().moment == moment)) items_.push_back({moment, {}});
    items_.back().keys.push_back(key);
}

std::string KeyLog::script() const {
    std::string text;
    for (const Item& item : items_) {
        std::string keys;
        for (const pc::Keystroke key : item.keys) {
            const std::string name = key_name(key);
            if (name.empty()) continue;  // no key the window types is without a name
            if (!keys.empty()) keys += ',';
            keys += name;
        }
        // An item left without any named key is dropped whole, as a moment with nothing after its
        // colon would type nothing.
        if (keys.empty()) continue;
        switch (item.moment.kind) {
            case KeyMoment::Kind::frame:
                text += std::to_string(item.moment.number);
                break;
            case KeyMoment::Kind::wait:
                // The instance is not written; two waits stay apart because each has its own line.
                text += "wait";
                break;
            case KeyMoment::Kind::time: {
                // Tenths and hundredths are written as separate digits to keep a leading zero:
                // 5231 gives t52.31, and 5203 gives t52.03.
                const int h = item.moment.number;
                text += 't' + std::to_string(h / 100) + '.' + std::to_string(h % 100 / 10) +
                        std::to_string(h % 10);
                break;
            }
        }
        text += ':' + keys + '\n';
    }
    return text;
}

}  // namespace velvetreel::host
