/*
 * Packs a session into the short text of a link's run value and unpacks it again. Writing checks
 * the settings and keys, puts them into a byte payload, adds the payload's size before it and a
 * CRC-32 after it, and spells the bytes in URL-safe base64 behind a form number and a dot. Reading
 * goes the opposite way, testing form, alphabet, length and checksum before it interprets the
 * payload, then checks the result as the writer does. The put and read functions must agree on
 * order, units and limits, because the bytes carry no field names. The link functions around them
 * find or place the run value in a page's query.
 */
#include "host/options/session_link.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <variant>
#include <vector>

#include "host/options/key_script.hpp"
#include "host/options/option_values.hpp"
#include "host/system/system_services.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view copy_again = " (copy the whole link again)";
// Past this a value is refused unread: a day of keys typed ten a second makes about 3 MB.
constexpr std::size_t longest_run_value = 4 * 1024 * 1024;
// DOS keeps at most 126 characters of a command tail.
constexpr std::size_t longest_argument = 126;
// Holds for both directions: the writer refuses a longer speed, and the reader treats one as
// damage.
constexpr std::size_t longest_speed_text = 32;

// Which settings a run holds: one bit each, then the values in this order.
constexpr unsigned clock_bit = 1, speed_bit = 2, adapter_bit = 4, memory_bit = 8, frames_bit = 16,
                   argument_bit = 32, every_setting_bit = 63;
// A link stores the position in this list, so changing the order would change what existing links
// mean.
constexpr std::array<std::string_view, 4> adapters = {"vga", "ega", "cga", "mda"};

// These values are the low two bits of an item's first number; the fourth pattern, 3, is refused
// by read_items.
enum class ItemKind : unsigned { frame = 0, wait = 1, time = 2 };

// The page's build has no zlib, so the check is made here: CRC-32 as zlib and PNG make it.
std::uint32_t crc32(const Bytes& bytes) {
    // Built once, on the first call, and shared by later ones: entry n is the remainder that byte
    // value n leaves after eight shifts.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The last two digits are - and _ because + and / have meanings of their own in an address;
// unescaped would turn a + into a space.
constexpr std::string_view base64_digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Writes no padding. The single byte 0x01 gives AQ: its top six bits are 0 (A), and the two left
// over, 01, are filled with zeros to 010000, which is 16 (Q).
std::string base64url(const Bytes& bytes) {
    std::string text;
    std::uint32_t bits = 0;
    int held = 0;
    for (const std::uint8_t byte : bytes) {
        bits = bits << 8 | byte;
        held += 8;
        // Bits already written stay above the held ones in the number; the mask with 63 keeps them
        // out of the digit.
        while (held >= 6) {
            held -= 6;
            text += base64_digits[bits >> held & 63];
        }
    }
    if (held > 0) text += base64_digits[bits << (6 - held) & 63];
    return text;
}

// The bytes of `text`. Nullopt, with the offending character in `bad`, for a character not of
// the alphabet. `ragged` is set when the end is not that of whole bytes (a length no bytes
// make, or bits past the last byte that are not zero), so that each value has one spelling
// and a change to any character is seen.
std::optional<Bytes> bytes_of_base64url(std::string_view text, std::string& bad, bool& ragged) {
    Bytes bytes;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        const std::size_t digit = base64_digits.find(c);
        if (digit == std::string_view::npos) {
            bad = std::string(1, c);
            return std::nullopt;
        }
        // Fewer than eight bits are held over from one character to the next, so 24 bits are
        // ample, and the mask discards those already turned into bytes.
        bits = (bits << 6 | static_cast<std::uint32_t>(digit)) & 0xFFFFFF;
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> held));
        }
    }
    // AQ leaves four zero bits and passes; AR decodes to the same byte 0x01 but leaves 0001, so it
    // is ragged. Six held bits mean a lone last character, which is too short for a byte.
    ragged = held >= 6 || (bits & ((1u << held) - 1)) != 0;
    return bytes;
}

// Seven bits to a byte, the lowest first, with the top bit set on each byte that has another after
// it: 300 becomes 0xAC 0x02. The test stands at the end so that zero still writes one byte.
void put_number(Bytes& bytes, std::uint64_t n) {
    do {
        const auto low = static_cast<std::uint8_t>(n & 127);
        n >>= 7;
        bytes.push_back(n != 0 ? low | 128 : low);
    } while (n != 0);
}

void put_text(Bytes& bytes, std::string_view text) {
    put_number(bytes, text.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Reads what put_number and put_text wrote; any read past the end, or a number too large,
// marks the whole as damaged.
class Reader {
  public:
    // The bytes are held by reference and must outlive the reader. The end is given apart from the
    // vector's own, so that the payload can be read without running into the checksum.
    Reader(const Bytes& bytes, std::size_t begin, std::size_t end)
        : bytes_(bytes), at_(begin), end_(end) {}
    // Takes at most nine bytes, which is 63 bits. After any failure the result is 0, even for
    // numbers read later, so a caller may use it as an index or a size before it looks at
    // failed().
    std::uint64_t number(std::uint64_t most) {
        std::uint64_t n = 0;
        for (int shift = 0; shift < 63; shift += 7) {
            const std::uint8_t byte = next();
            n |= static_cast<std::uint64_t>(byte & 127) << shift;
            if ((byte & 128) == 0) {
                if (n > most) failed_ = true;
                return failed_ ? 0 : n;
            }
        }
        failed_ = true;
        return 0;
    }
    std::string text(std::size_t longest) {
        const std::size_t size = number(longest);
        std::string text;
        for (std::size_t i = 0; i < size && !failed_; ++i)
            text += static_cast<char>(next());
        return text;
    }
    // Past the end it gives 0, which has no continuation bit, so number() stops at once.
    std::uint8_t next() {
        if (at_ >= end_) {
            failed_ = true;
            return 0;
        }
        return bytes_[at_++];
    }
    // True only when nothing failed and nothing is left over, so a payload with spare bytes at its
    // end is refused as well.
    bool whole() const { return !failed_ && at_ == end_; }
    std::size_t at() const { return at_; }
    bool failed() const { return failed_; }

  private:
    const Bytes& bytes_;
    std::size_t at_;
    std::size_t end_;
    bool failed_ = false;
};

// The keys a byte stands for: a printable character is itself; the named keys follow from 128.
const std::vector<std::string>& named_key_codes() {
    // The position in this list is part of the link's form: Space is 128, F1 is 144, Shift+F1 is
    // 156 and Alt+F12 is 191. A name put in anywhere but at the end would shift the codes after
    // it.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list = {
            "Space", "Enter", "Esc",  "Tab", "Shift+Tab", "Backspace", "Up",  "Down",
            "Left",  "Right", "Home", "End", "PgUp",      "PgDn",      "Ins", "Del"};
        for (const std::string_view shift : {"", "Shift+", "Ctrl+", "Alt+"})
            for (int n = 1; n <= 12; ++n)
                list.push_back(std::string(shift) + "F" + std::to_string(n));
        return list;
    }();
    return names;
}

// Goes through the key's script name, so a key gets a code only if it can be written as text
// again. A name of one character is its own code.
std::uint8_t key_code(pc::Keystroke key) {
    const std::string name = key_name(key);
    if (name.size() == 1) return static_cast<std::uint8_t>(name[0]);
    const auto& names = named_key_codes();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<std::uint8_t>(128 + i);
    throw SessionLinkError("no link can hold a key the key script cannot name");
}

// A key's name as a key script writes it; empty for a byte that is no key.
std::string key_of_code(std::uint8_t code) {
    // The blank is left out because Space has code 128; each key thus has a single code.
    if (code > ' ' && code < 127) return std::string(1, static_cast<char>(code));
    const auto& names = named_key_codes();
    if (code >= 128 && code - 128u < names.size()) return names[code - 128u];
    return {};
}

// Gives the same form as KeyLog::script, with both decimals written: 5203 becomes t52.03.
std::string time_item_text(int hundredths) {
    return 't' + std::to_string(hundredths / 100) + '.' + std::to_string(hundredths % 100 / 10) +
           std::to_string(hundredths % 10);
}

// The settings of `session`, each checked as the command line checks it; a later one replaces
// an earlier.
struct RunSettings {
    std::optional<std::string> clock, speed, adapter, memory, frames;
};

RunSettings checked_settings(const SessionFile& session) {
    RunSettings settings;
    for (const auto& [option, value] : session.settings) {
        bool known = false;
        for (const std::string_view setting : session_settings)
            known = known || option == setting;
        // Takes the value only to have it checked, and is thrown away after each setting.
        Options scratch;
        try {
            // Must come before the lookup below, whose result is used without a test for null.
            if (!known) throw OptionFailure{option + " is no setting of a session"};
            find_option(option)->apply(scratch, value);
        } catch (const OptionFailure& failure) {
            throw SessionLinkError("no link can hold this session: " + failure.message);
        }
        if (option == "--clock") settings.clock = value;
        if (option == "--machine-speed") settings.speed = value;
        if (option == "--adapter") settings.adapter = value;
        if (option == "--video-memory") settings.memory = value;
        if (option == "--max-frames") settings.frames = value;
    }
    return settings;
}

// Runs the key script's own parser and turns its error into the link's kind, so callers have one
// type to catch.
std::vector<KeyScriptItem> checked_items(std::string_view keys) {
    auto parsed = parse_key_script(keys);
    if (const auto* error = std::get_if<KeyScriptError>(&parsed))
        throw SessionLinkError("no link can hold this session: " + error->message);
    return std::get<std::vector<KeyScriptItem>>(std::move(parsed));
}

void put_settings(Bytes& bytes, const SessionFile& session) {
    const RunSettings settings = checked_settings(session);
    if (session.argument.size() > longest_argument)
        throw SessionLinkError(
            "no link can hold this session: its argument is longer than DOS "
            "allows (126 characters)");
    if (settings.speed && settings.speed->size() > longest_speed_text)
        throw SessionLinkError("no link can hold this session: its machine speed is too long");
    // Written first, this tells the reader which values follow. The argument has a bit but no
    // entry in RunSettings, since the session holds it apart from its settings.
    const unsigned bits = (settings.clock ? clock_bit : 0) | (settings.speed ? speed_bit : 0) |
                          (settings.adapter ? adapter_bit : 0) |
                          (settings.memory ? memory_bit : 0) | (settings.frames ? frames_bit : 0) |
                          (session.argument.empty() ? 0 : argument_bit);
    put_number(bytes, bits);
    // The clock is stored as hundredths since midnight: 14:03:22.17 becomes 5060217. Using the
    // parsed time without a test relies on checked_settings having accepted the text.
    if (settings.clock)
        put_number(bytes,
                   static_cast<std::uint64_t>(parse_clock(*settings.clock)->total_hundredths()));
    if (settings.speed) put_text(bytes, *settings.speed);
    if (settings.adapter)
        for (std::size_t i = 0; i < adapters.size(); ++i)
            if (adapters[i] == *settings.adapter) put_number(bytes, i);
    // Stored in steps of 64 KB from zero, so 64 becomes 0 and 256 becomes 3; read_settings takes
    // nothing above 3.
    if (settings.memory) put_number(bytes, std::stoul(*settings.memory) / 64 - 1);
    if (settings.frames) put_number(bytes, std::stoull(*settings.frames));
    if (!session.argument.empty()) put_text(bytes, session.argument);
}

void put_items(Bytes& bytes, const std::vector<KeyScriptItem>& items) {
    put_number(bytes, items.size());
    // Frames and times are each stored as the distance from the last one of their own kind, which
    // keeps the numbers short: frames 412 and 430 are written as 412 and 18. A step backwards has
    // no form here, as the difference is written unsigned.
    int last_frame = 0, last_time = 0;
    for (const KeyScriptItem& item : items) {
        const ItemKind kind = item.is_frame()  ? ItemKind::frame
                              : item.is_time() ? ItemKind::time
                                               : ItemKind::wait;
        // One number holds the kind and the count of keys less one: a wait with three keys is 1 |
        // 2 << 2, or 9. An item must therefore have at least one key.
        put_number(bytes, static_cast<unsigned>(kind) | (item.keys.size() - 1) << 2);
        if (kind == ItemKind::frame)
            put_number(bytes, static_cast<unsigned>(item.frame - last_frame));
        if (kind == ItemKind::time) put_number(bytes, static_cast<unsigned>(item.time - last_time));
        if (kind == ItemKind::frame) last_frame = item.frame;
        if (kind == ItemKind::time) last_time = item.time;
        for (const pc::Keystroke key : item.keys)
            bytes.push_back(key_code(key));
    }
}

// Returns the error for the caller to throw; without a reason given, it speaks of the checksum.
SessionLinkError damaged(std::string_view why = "it does not match its own check") {
    return SessionLinkError("the link is damaged: " + std::string(why) + std::string(copy_again));
}

// Reads in the order put_settings writes. A failed read does not throw here: it yields 0 or short
// text, and session_of_run_value refuses the whole afterwards.
void read_settings(Reader& in, SessionFile& session) {
    const auto bits = static_cast<unsigned>(in.number(every_setting_bit));
    const auto add = [&](std::string option, std::string value) {
        session.settings.emplace_back(std::move(option), std::move(value));
    };
    if (bits & clock_bit) {
        // The limit is 8639999, the last hundredth before midnight.
        const auto hundredths = static_cast<int>(in.number(24 * 360000 - 1));
        const auto t = pc::TimeOfDay::from_hundredths(hundredths);
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", t.hours, t.minutes, t.seconds,
                      t.hundredths);
        add("--clock", text);
    }
    if (bits & speed_bit) add("--machine-speed", in.text(longest_speed_text));
    // The index stays within the list even on a bad read, because number() gives 0 for anything
    // above its limit.
    if (bits & adapter_bit) add("--adapter", std::string(adapters[in.number(adapters.size() - 1)]));
    if (bits & memory_bit) add("--video-memory", std::to_string((in.number(3) + 1) * 64));
    if (bits & frames_bit) add("--max-frames", std::to_string(in.number(max_script_frame)));
    if (bits & argument_bit) session.argument = in.text(longest_argument);
}

void read_items(Reader& in, SessionFile& session) {
    const std::uint64_t count = in.number(longest_run_value);
    std::uint64_t frame = 0, time = 0;
    // The count comes from the link and may be far too high, so the loop also ends once the reader
    // has run out of bytes.
    for (std::uint64_t i = 0; i < count && !in.failed(); ++i) {
        const std::uint64_t head = in.number(longest_run_value);
        std::string line;
        switch (static_cast<ItemKind>(head & 3)) {
            case ItemKind::frame:
                frame += in.number(max_script_frame);
                line = std::to_string(frame);
                break;
            case ItemKind::wait:
                line = "wait";
                break;
            case ItemKind::time:
                time += in.number(max_script_frame);
                // Tested before the cast below narrows the sum to int. The frame sum is not
                // narrowed, and its text goes through the key script's parser later.
                if (time > max_script_frame) throw damaged();
                line = time_item_text(static_cast<int>(time));
                break;
            default:
                throw damaged();
        }
        line += ':';
        // The bound is inclusive because the stored count is one less than the number of keys: a
        // head of 9 gives 2, so k runs over 0, 1 and 2.
        for (std::uint64_t k = 0; k <= head >> 2 && !in.failed(); ++k) {
            const std::string key = key_of_code(in.next());
            // Also catches a read past the end, since the 0 that next() gives there is the code of
            // no key.
            if (key.empty()) throw damaged();
            line += (k > 0 ? "," : "") + key;
        }
        session.keys += line + '\n';
    }
}

// The query of `link`: what follows its `?`, or the whole when it is a query without one.
std::string_view query_of(std::string_view link) {
    // The fragment goes first, so that a ? inside it is not taken for the start of the query.
    link = link.substr(0, link.find('#'));
    if (const std::size_t mark = link.find('?'); mark != std::string_view::npos)
        return link.substr(mark + 1);
    // A full address without a ? has no query at all, so it gives nothing rather than itself.
    return link.find("://") == std::string_view::npos ? link : std::string_view{};
}

// Gives -1 for anything but a hex digit, which unescaped uses as its test.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A name or value of a query as a browser reads it: %XX escapes, + a space.
std::string unescaped(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            plain += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                   hex_digit(text[i + 2]) >= 0) {
            plain += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            // A % without two hex digits after it is kept as it stands, and %2E becomes 2 * 16 +
            // 14 = 46, a dot.
            plain += text[i];
        }
    }
    return plain;
}

}  // namespace

std::string run_value(const SessionFile& session) {
    Bytes payload;
    put_settings(payload, session);
    put_items(payload, checked_items(session.keys));
    Bytes bytes;
    // The size stands before the payload so that a reader can tell a link cut short from one that
    // was altered.
    put_number(bytes, payload.size());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // The form's number is checked too, though written apart.
    Bytes checked = {static_cast<std::uint8_t>(session_link_form)};
    checked.insert(checked.end(), bytes.begin(), bytes.end());
    const std::uint32_t crc = crc32(checked);
    // The checksum is appended with its highest byte first, as session_of_run_value reads it back.
    // It covers the form number and the size as well as the payload.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
    return std::to_string(session_link_form) + '.' + base64url(bytes);
}

SessionFile session_of_run_value(std::string_view value) {
    if (value.size() > longest_run_value)
        throw SessionLinkError("the link's run is longer than any run's link (" +
                               size_text(longest_run_value) + ")");
    const std::size_t dot = value.find('.');
    // Without a dot, substr gives the whole value; the test below refuses that case even when the
    // whole is a number.
    const auto form = parse_count(value.substr(0, dot), 1'000'000);
    if (dot == std::string_view::npos || !form)
        throw damaged("its run does not begin with its form's number and a dot, as 1.AbC… does");
    if (*form > session_link_form)
        throw SessionLinkError("the link is of form " + std::to_string(*form) +
                               ", newer than this velvetreel reads (form " +
                               std::to_string(session_link_form) +
                               "): a newer velvetreel plays it");
    if (*form < session_link_form)
        throw SessionLinkError("the link is of form " + std::to_string(*form) +
                               ", an old form this velvetreel no longer reads");

    const std::string_view text = value.substr(dot + 1);
    std::string bad;
    bool ragged = false;
    const auto decoded = bytes_of_base64url(text, bad, ragged);
    if (!decoded) throw damaged("it holds " + shown(bad) + ", which no run's link holds");
    const Bytes& bytes = *decoded;
    Reader head(bytes, 0, bytes.size());
    const std::uint64_t payload_size = head.number(longest_run_value);
    const std::size_t header = head.at();
    // Size field, payload and four bytes of checksum. The limit on payload_size keeps this sum
    // from overflowing.
    const std::size_t whole = header + payload_size + 4;
    if (head.failed() || bytes.size() < whole) {
        // Characters needed at six bits each, rounded up: 10 bytes are 80 bits, and 85 / 6 gives
        // 14.
        const std::size_t expected = (whole * 8 + 5) / 6;
        throw SessionLinkError("the link is cut short: " + std::to_string(text.size()) +
                               " of its " + std::to_string(expected) +
                               " characters of run are here" + std::string(copy_again));
    }
    // Raggedness is looked at only after the length, because a link cut in the middle of a byte is
    // often ragged too and should be reported as cut short.
    if (bytes.size() > whole || ragged) throw damaged("it runs on past its end");
    // Rebuilds what run_value summed: the form number, then all bytes but the last four. The
    // length test above guarantees that those four exist.
    Bytes checked = {static_cast<std::uint8_t>(session_link_form)};
    checked.insert(checked.end(), bytes.begin(), bytes.end() - 4);
    std::uint32_t crc = 0;
    for (std::size_t i = bytes.size() - 4; i < bytes.size(); ++i)
        crc = crc << 8 | bytes[i];
    if (crc != crc32(checked)) throw damaged();

    SessionFile session;
    // Starts after the size field and stops before the checksum, so whole() below means that the
    // payload was used up exactly.
    Reader in(bytes, header, bytes.size() - 4);
    read_settings(in, session);
    read_items(in, session);
    if (!in.whole()) throw damaged();
    // A value made by hand may still hold what no session holds.
    try {
        // The results are dropped; the calls matter for what they throw, and their message is
        // replaced because it speaks of writing a link.
        checked_settings(session);
        checked_items(session.keys);
    } catch (const SessionLinkError&) {
        throw damaged("it holds a run no session holds");
    }
    return session;
}

std::string link_of_run_value(std::string_view value, std::string_view site) {
    if (site.empty()) return "?run=" + std::string(value);
    // A site without a query gets a ?, one ending in ? or & needs nothing more, and any other gets
    // an &: "page?a=b" becomes "page?a=b&run=...".
    const char join = site.find('?') == std::string_view::npos   ? '?'
                      : site.back() == '?' || site.back() == '&' ? '\0'
                                                                 : '&';
    std::string link(site);
    if (join != '\0') link += join;
    return link + "run=" + std::string(value);
}

std::string session_link(const SessionFile& session, std::string_view site) {
    return link_of_run_value(run_value(session), site);
}

// Accepts the same shapes query_of can read: a query with its ?, a bare run= pair, or an address
// with a scheme. It does not check that a run is there.
bool looks_like_link(std::string_view text) {
    return text.starts_with("?") || text.starts_with("run=") ||
           text.find("://") != std::string_view::npos;
}

SessionFile session_of_link(std::string_view link) {
    // Kept optional to tell a missing run from an empty one: "run=" gets past the test at the end
    // and is refused by session_of_run_value.
    std::optional<std::string> run;
    std::string_view query = query_of(link);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        // Passes over the empty pieces that a doubled or leading & leaves.
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        // Names and values are unescaped after the split, so an escaped & or = inside a value does
        // not divide it.
        const std::string name = unescaped(pair.substr(0, equals));
        const std::string value =
            equals == std::string_view::npos ? std::string() : unescaped(pair.substr(equals + 1));
        if (name == "filter" || name == "aspect") continue;  // the page's look
        if (name != "run")
            throw SessionLinkError("the link's " + shown(name) +
                                   " is not part of a shared run: a run's link holds run alone "
                                   "(the page's filter and aspect may stand beside it)");
        if (run) throw SessionLinkError("the link gives run twice");
        run = value;
    }
    if (!run) throw SessionLinkError("the link holds no run (a shared run's link ends ?run=1.…)");
    return session_of_run_value(*run);
}

// Returns an empty string for an address that can be used, otherwise one line saying what is wrong
// with it.
std::string site_fault(std::string_view site) {
    const std::size_t colon = site.find("://");
    bool scheme = colon != std::string_view::npos && colon > 0;
    // A scheme starts with a letter; digits, +, - and . may follow from the second character on.
    for (std::size_t i = 0; scheme && i < colon; ++i) {
        const char c = site[i];
        scheme = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    }
    if (!scheme || colon + 3 == site.size())
        return shown(site) + " is not a page's address (such as https://example.org/velvetreel/)";
    for (const char c : site) {
        // As an unsigned value, a byte from 0x80 up is not mistaken for a control character.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7f)
            return shown(site) + " holds a blank or a control character, which no address holds";
    }
    // The run would be added after the #, and query_of cuts everything from there on.
    if (site.find('#') != std::string_view::npos)
        return shown(site) + " ends in a fragment (#...), after which no link is read";
    return {};
}

}  // namespace velvetreel::host
