/*
 * Turns a --keys script into items of keystrokes and types them into the machine when their moment
 * comes. parse_key_script() splits the text at blanks, reads each item's moment and keys, and
 * refuses an item that falls before an earlier one of its kind; key_name() goes the other way,
 * from a keystroke to its spelling. At run time KeyScript holds one position in the list, and only
 * the item there can be typed, so an item whose moment has not come holds back those behind it.
 */
#include "host/options/key_script.hpp"

#include <array>
#include <optional>

#include "host/system/text_util.hpp"
#include "pc/machine.hpp"

namespace velvetreel::host {

namespace {

// One spelling of a key. Where two rows share a keystroke, key_name() gives the first, so Esc must
// stay ahead of Escape.
struct NamedKey {
    std::string_view name;
    pc::Keystroke key;
};

// clang-format off
constexpr std::array<NamedKey, 16> named_keys = {{
    {"Space",     {32, pc::scan::space}},
    {"Enter",     {13, pc::scan::enter}},
    {"Esc",       {27, pc::scan::esc}},
    {"Tab",       {9, pc::scan::tab}},
    {"Backspace", {8, pc::scan::backspace}},
    {"Up",        {0, pc::scan::up}},
    {"Down",      {0, pc::scan::down}},
    {"Left",      {0, pc::scan::left}},
    {"Right",     {0, pc::scan::right}},
    {"Home",      {0, pc::scan::home}},
    {"End",       {0, pc::scan::end}},
    {"PgUp",      {0, pc::scan::page_up}},
    {"PgDn",      {0, pc::scan::page_down}},
    {"Ins",       {0, pc::scan::insert}},
    {"Del",       {0, pc::scan::del}},
    {"Escape",    {27, pc::scan::esc}},
}};
// clang-format on

bool printable(char c) {
    // The space is left out because blanks separate the items of a script; it is written as Space.
    return c > ' ' && c < 127;
}

const char* example = " (write items as WHEN:KEY, e.g. wait:Enter or 30:Z,X)";

// 10,000,000 ns is one hundredth of a second. The largest time allowed, 1,000,000,000 hundredths,
// fits an int, and as nanoseconds (10^16) it fits 64 bits.
constexpr std::int64_t ns_per_hundredth = 10'000'000;
constexpr int max_script_hundredths = 1'000'000'000;

struct Shift {
    std::string_view prefix;
    pc::KeyShift shift;
};
constexpr std::array<Shift, 3> shifts = {{
    {"Shift+", pc::KeyShift::shift},
    {"Ctrl+", pc::KeyShift::ctrl},
    {"Alt+", pc::KeyShift::alt},
}};

// F1-F12 without a modifier: its number, else 0.
int function_key_number(std::string_view name) {
    // Refuses a leading zero, so F1 is a key but F01 is not; parse_count is given 12 as its limit.
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f') && name[1] != '0')
        if (const auto n = parse_count(name.substr(1), 12); n && *n >= 1)
            return static_cast<int>(*n);
    return 0;
}

// Why `item` cannot follow `items`: the script is typed in order, each item waiting for its
// moment, so an item of a frame or a time already past would be typed with the one before it,
// where the show reads one key and drops the rest. Frames and times are not compared with each
// other: which comes first depends on the machine.
std::optional<std::string> out_of_order(const std::vector<KeyScriptItem>& items,
                                        const KeyScriptItem& item) {
    // A wait item has no fixed moment, so it can follow anything.
    if (item.is_wait()) return std::nullopt;
    // Walks back to the nearest item of the same kind and stops there: that one passed the same
    // check, so it is the latest of its kind. In "10:Z t5:X wait:C 8:Enter" the search for frame 8
    // passes over the wait and the time and fails on frame 10. Equal frames or times are let
    // through.
    for (std::size_t k = items.size(); k-- > 0;) {
        const KeyScriptItem& earlier = items[k];
        if (item.is_frame() && earlier.is_frame() && earlier.frame > item.frame)
            return "frame " + std::to_string(item.frame) + " comes before frame " +
                   std::to_string(earlier.frame) + " of item " + std::to_string(k + 1) + " " +
                   shown(earlier.text) + "; the items are typed in order";
        if (item.is_time() && earlier.is_time() && earlier.time > item.time)
            return "its time comes before that of item " + std::to_string(k + 1) + " " +
                   shown(earlier.text) + "; the items are typed in order";
        if (earlier.is_frame() == item.is_frame() && earlier.is_time() == item.is_time()) break;
    }
    return std::nullopt;
}

}  // namespace

// Rounds the refresh down to its tick, then the tick down to a whole hundredth. As both steps
// round down, time_item_due() is true for the result at this same refresh.
int time_item_for_refresh(std::int64_t refresh_ns) {
    const std::int64_t tick =
        refresh_ns / pc::Machine::refresh_period_ns * pc::Machine::refresh_period_ns;
    return static_cast<int>(tick / ns_per_hundredth);
}

bool time_item_due(int hundredths, std::int64_t refresh_ns) {
    const std::int64_t tick =
        refresh_ns / pc::Machine::refresh_period_ns * pc::Machine::refresh_period_ns;
    // The constant is 64 bits wide, so the product is too: t31.5 is 3150 hundredths, or
    // 31,500,000,000 ns, which an int could not hold.
    return tick >= hundredths * ns_per_hundredth;
}

std::string key_name(pc::Keystroke key) {
    // The character alone is not enough: the whole keystroke must equal the one parse_key_name()
    // would make from it, else the spelling would come back as a different key.
    if (key.character > ' ' && key.character < 127 &&
        key == pc::character_keystroke(static_cast<char>(key.character)))
        return std::string(1, static_cast<char>(key.character));
    for (const auto& named : named_keys)
        if (named.key == key) return std::string(named.name);
    if (key == pc::Keystroke{0, pc::scan::tab}) return "Shift+Tab";
    // Function keys carry no character, so they are told apart by scan code alone, the plain key
    // first and then each modifier.
    if (key.character == 0) {
        for (int n = 1; n <= 12; ++n) {
            if (key.scan_code == pc::function_key_scan_code(n)) return "F" + std::to_string(n);
            for (const auto& shift : shifts)
                if (key.scan_code == pc::function_key_scan_code(n, shift.shift))
                    return std::string(shift.prefix) + "F" + std::to_string(n);
        }
    }
    return {};
}

std::variant<pc::Keystroke, KeyScriptError> parse_key_name(std::string_view name) {
    // A single character stands for itself and keeps its case, so "F" is the letter; names, tried
    // afterwards, match in any case.
    if (name.size() == 1 && printable(name[0])) return pc::character_keystroke(name[0]);
    for (const auto& named : named_keys)
        if (equals_ignoring_case(name, named.name)) return named.key;
    if (const int n = function_key_number(name); n != 0)
        return pc::Keystroke{0, pc::function_key_scan_code(n)};
    // Takes one modifier only: what follows the prefix must be F1 to F12, or Tab after Shift+.
    // Ctrl+Shift+F1 is thus unknown.
    for (const auto& shift : shifts) {
        if (name.size() <= shift.prefix.size() ||
            !equals_ignoring_case(name.substr(0, shift.prefix.size()), shift.prefix))
            continue;
        const std::string_view rest = name.substr(shift.prefix.size());
        if (const int n = function_key_number(rest); n != 0)
            return pc::Keystroke{0, pc::function_key_scan_code(n, shift.shift)};
        if (shift.shift == pc::KeyShift::shift && equals_ignoring_case(rest, "Tab"))
            return pc::Keystroke{0, pc::scan::tab};
    }
    if (name.empty()) return KeyScriptError{"a key is missing"};
    return KeyScriptError{"unknown key " + shown(name) +
                          " (a printable character, or Space, Enter, Esc, Tab, Shift+Tab, "
                          "Backspace, F1-F12, Shift+F1, Ctrl+F1, Alt+F1 and the like, Up, Down, "
                          "Left, Right, Home, End, PgUp, PgDn, Ins, Del)"};
}

// Stops at the first item that is wrong and returns only its error. A script that is empty or all
// blanks gives an empty list.
std::variant<std::vector<KeyScriptItem>, KeyScriptError> parse_key_script(std::string_view script) {
    std::vector<KeyScriptItem> items;
    std::size_t pos = 0;
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (pos < script.size()) {
        if (is_space(script[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < script.size() && !is_space(script[end]))
            ++end;
        const std::string_view text = script.substr(pos, end - pos);
        pos = end;

        const auto fail = [&](const std::string& why) {
            // Finished items are already in the list, so its size plus one is the number of the
            // item being read, counted from 1.
            return KeyScriptError{"key script item " + std::to_string(items.size() + 1) + " " +
                                  shown(text) + ": " + why};
        };
        // The first colon ends WHEN, so a later one can be a key: "5::" types a colon at frame 5.
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) return fail(std::string("no ':'") + example);
        const std::string_view when = text.substr(0, colon);
        std::string_view keys = text.substr(colon + 1);

        KeyScriptItem item;
        item.text = std::string(text);
        if (equals_ignoring_case(when, "wait")) {
            // Frame 0 with the time left at -1 is what is_wait() looks for. A time item also keeps
            // frame 0, and t0 still counts as a time because only a negative one means none.
            item.frame = 0;
        } else if (when.size() > 1 && (when[0] == 't' || when[0] == 'T')) {
            const auto hundredths = parse_hundredths(when.substr(1), max_script_hundredths / 100);
            if (!hundredths)
                return fail("a time is tSECONDS, to the hundredth at most (t31.5, t0.07)");
            item.time = *hundredths;
        } else if (const auto frame = parse_count(when, max_script_frame); frame && *frame >= 1) {
            item.frame = static_cast<int>(*frame);
        } else {
            return fail("WHEN must be a frame number from 1 to " +
                        std::to_string(max_script_frame) + ", 'wait' or tSECONDS");
        }

        // Keys separated by commas; a comma that stands alone is the comma key itself.
        std::size_t k = 0;
        while (k < keys.size()) {
            std::size_t key_end;
            // Looking one character ahead tells a comma key from a separator. In ",,Z" the first
            // comma has a comma after it and is the key, the second separates, and Z follows. In
            // ",Z" the first comma is taken as a separator, which leaves an empty name and an
            // error.
            if (k + 1 == keys.size() || keys[k + 1] == ',') {
                key_end = k + 1;
            } else {
                key_end = keys.find(',', k);
                if (key_end == std::string_view::npos) key_end = keys.size();
            }
            const auto key = parse_key_name(keys.substr(k, key_end - k));
            if (const auto* error = std::get_if<KeyScriptError>(&key)) return fail(error->message);
            item.keys.push_back(std::get<pc::Keystroke>(key));
            k = key_end;
            if (k < keys.size()) {
                ++k;  // the separating comma
                // Without this check "Z," would end the loop and pass as plain Z.
                if (k == keys.size()) return fail("a key is missing after the last ','");
            }
        }
        if (item.keys.empty()) return fail(std::string("no key after ':'") + example);
        if (const auto why = out_of_order(items, item)) return fail(*why);
        items.push_back(std::move(item));
    }
    return items;
}

namespace {

void type_item(pc::Machine& machine, const KeyScriptItem& item) {
    for (const auto key : item.keys)
        machine.type_key(key);
}

}  // namespace

void KeyScript::type_frame_items(pc::Machine& machine, int frame) {
    while (const KeyScriptItem* item = next()) {
        // Items of earlier frames that are still untyped go out now too, since only a later frame
        // stops the loop. A wait or time item at the front stops it as well, whatever stands
        // behind it.
        if (!item->is_frame() || item->frame > frame) break;
        type_item(machine, *item);
        advance();
    }
}

bool KeyScript::type_wait_item(pc::Machine& machine) {
    const KeyScriptItem* item = next();
    // Types one item at most for each call, so two wait items in a row need two waits of the
    // program.
    if (!item || !item->is_wait()) return false;
    type_item(machine, *item);
    advance();
    return true;
}

}  // namespace velvetreel::host
