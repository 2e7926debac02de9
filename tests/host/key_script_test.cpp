// The key script: items, keys by character and by name, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/options/key_script.hpp"
#include "pc/machine.hpp"

namespace velvetreel::host {
namespace {

// Checks how key scripts are read, refused, written back as names and handed out item by item.
// Scripts meant to be valid go through items_of, which turns a parse error into a test failure and
// an empty list, so that the caller goes on without reading the wrong side of the variant.
// single_key builds on it for scripts of one item with one key. Tests of refusal call
// parse_key_script directly, since there the error is the result they want.
std::vector<KeyScriptItem> items_of(const std::string& script) {
    auto result = parse_key_script(script);
    if (const auto* error = std::get_if<KeyScriptError>(&result))
        ADD_FAILURE() << script << ": " << error->message;
    return std::holds_alternative<KeyScriptError>(result)
               ? std::vector<KeyScriptItem>{}
               : std::get<std::vector<KeyScriptItem>>(result);
}

pc::Keystroke single_key(const std::string& item) {
    const auto items = items_of(item);
    EXPECT_EQ(items.size(), 1u) << item;
    // EXPECT_EQ does not stop the function, and the ASSERT macros can't be used where a value is
    // returned, so this guard keeps the indexing below within bounds.
    if (items.size() != 1 || items[0].keys.size() != 1) return {};
    return items[0].keys[0];
}

TEST(KeyScript, KeysByNameGiveThePcKeystrokes) {
    // Each keystroke is a character and a scan code; keys that type no character have 0 for the
    // first. The last two rows show that letter case in a name does not matter.
    const std::vector<std::pair<std::string, pc::Keystroke>> cases = {
        {"Enter", {13, 0x1C}},    {"Esc", {27, 0x01}},   {"Space", {32, 0x39}}, {"Tab", {9, 0x0F}},
        {"Backspace", {8, 0x0E}}, {"F1", {0, 0x3B}},     {"F7", {0, 0x41}},     {"F9", {0, 0x43}},
        {"F10", {0, 0x44}},       {"F11", {0, 0x85}},    {"F12", {0, 0x86}},    {"Up", {0, 0x48}},
        {"Down", {0, 0x50}},      {"Left", {0, 0x4B}},   {"Right", {0, 0x4D}},  {"Home", {0, 0x47}},
        {"End", {0, 0x4F}},       {"PgUp", {0, 0x49}},   {"PgDn", {0, 0x51}},   {"Ins", {0, 0x52}},
        {"Del", {0, 0x53}},       {"enter", {13, 0x1C}}, {"ESC", {27, 0x01}},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(single_key("wait:" + name), key) << name;
}

TEST(KeyScript, PrintableCharactersAreTypedAsTheyAre) {
    // The set includes characters with a meaning in the script itself: the colon after the moment,
    // the comma between keys, a digit and the F that begins function key names. In "5::" only the
    // first colon separates, and the second is the key.
    for (const char c : std::string("Zz?/,:1F=")) {
        const pc::Keystroke key = single_key(std::string("5:") + c);
        EXPECT_EQ(key.character, static_cast<std::uint8_t>(c)) << c;
        EXPECT_EQ(key, pc::character_keystroke(c)) << c;
    }
}

TEST(KeyScript, ItemsKeepTheirOrderMomentsAndKeys) {
    // A comma where a key is due is the key itself. So "31:," holds one key, and "wait:,,Z" holds
    // two: a comma, then a separating comma, then Z. Extra spaces around items make no items of
    // their own.
    const auto items = items_of("  wait:Enter   30:Z,X 31:, wait:,,Z 40:F9,Esc,? ");
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(items[0].is_wait());
    EXPECT_EQ(items[0].text, "wait:Enter");
    EXPECT_EQ(items[1].frame, 30);
    ASSERT_EQ(items[1].keys.size(), 2u);
    EXPECT_EQ(items[1].keys[0].character, 'Z');
    EXPECT_EQ(items[1].keys[1].character, 'X');
    ASSERT_EQ(items[2].keys.size(), 1u);
    EXPECT_EQ(items[2].keys[0].character, ',');
    ASSERT_EQ(items[3].keys.size(), 2u);
    EXPECT_EQ(items[3].keys[0].character, ',');
    EXPECT_EQ(items[3].keys[1].character, 'Z');
    ASSERT_EQ(items[4].keys.size(), 3u);
    EXPECT_EQ(items[4].keys[0], (pc::Keystroke{0, pc::scan::f9}));
    EXPECT_EQ(items[4].keys[1], (pc::Keystroke{27, pc::scan::esc}));
    EXPECT_EQ(items[4].keys[2].character, '?');
    EXPECT_TRUE(items_of("").empty());
    EXPECT_TRUE(items_of("   ").empty());
}

TEST(KeyScript, BadItemsAreRefusedWithTheItemNamed) {
    // The second string is a part the message must contain. Signs, zero and numbers too long for
    // 64 bits are all refused as frame numbers rather than wrapped or clamped. F01 is refused
    // although F1 is a key, and "Z,,X" lacks a key where "wait:,,Z" does not.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Enter", "no ':'"},
        {"wait:Enter 30Z", "item 2"},
        {"0:Z", "frame number"},
        {"-1:Z", "frame number"},
        {"+1:Z", "frame number"},
        {"1000000001:Z", "frame number"},
        {"99999999999999999999999:Z", "frame number"},
        {"later:Z", "frame number"},
        {"5:", "no key"},
        {"5:Foo", "unknown key"},
        {"5:F0", "unknown key"},
        {"5:F13", "unknown key"},
        {"5:F01", "unknown key"},
        {"5:Z,", "missing"},
        {"5:Z,,X", "missing"},
        {std::string("5:\x01"), "unknown key"},
        {std::string("5:\xe9"), "unknown key"},
    };
    for (const auto& [script, expected] : cases) {
        const auto result = parse_key_script(script);
        ASSERT_TRUE(std::holds_alternative<KeyScriptError>(result)) << script;
        const auto& message = std::get<KeyScriptError>(result).message;
        EXPECT_NE(message.find(expected), std::string::npos) << script << ": " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
        // The bad bytes 0x01 and 0xE9 must not reach the message as they are. Where char is signed
        // 0xE9 is negative and fails the first bound; where it is unsigned it is 233 and fails the
        // second.
        for (const char c : message)
            EXPECT_TRUE(c >= 32 && c < 127) << script << ": " << message;
    }
}

TEST(KeyScript, TimeItemsAndKeysWithTheirShift) {
    // Times are held as whole hundredths: 0.07 becomes 7, 31.5 becomes 3150 and 42 becomes 4200.
    // The t may be of either case, as may the names of the shift keys.
    const auto items = items_of("t0.07:F1 t31.5:Shift+F1,ctrl+f10,Alt+F12 T42:Shift+Tab");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].is_time());
    EXPECT_FALSE(items[0].is_wait());
    EXPECT_FALSE(items[0].is_frame());
    EXPECT_EQ(items[0].time, 7);
    EXPECT_EQ(items[1].time, 3150);
    EXPECT_EQ(items[2].time, 4200);
    const std::vector<pc::Keystroke> shifted = {{0, 0x54}, {0, 0x67}, {0, 0x8C}};
    EXPECT_EQ(items[1].keys, shifted);
    // Shift+Tab has Tab's scan code but character 0, which sets it apart from plain Tab with
    // character 9.
    EXPECT_EQ(items[2].keys, (std::vector<pc::Keystroke>{{0, pc::scan::tab}}));
    // A time needs digits, takes no sign, and must have one or two decimals if it has a point.
    for (const std::string bad : {"t:F1", "t1.234:F1", "t-1:F1", "tx:F1", "t1.:F1"}) {
        const auto result = parse_key_script(bad);
        ASSERT_TRUE(std::holds_alternative<KeyScriptError>(result)) << bad;
    }
    // A shift is accepted only with keys that have a shifted form here, so Esc is refused with it,
    // and Ctrl does not make F13 a key.
    EXPECT_TRUE(std::holds_alternative<KeyScriptError>(parse_key_script("5:Shift+Esc")));
    EXPECT_TRUE(std::holds_alternative<KeyScriptError>(parse_key_script("5:Ctrl+F13")));
}

// The items are typed in order, each waiting for its moment: one of a moment already past would
// be typed with the one before it, where the show takes one key and drops the rest.
TEST(KeyScript, ItemsOutOfOrderAreRefusedByName) {
    // The comparison is with the last earlier item of the same kind, not with the neighbour. In
    // the second script 59 is held against frame 60 of item 2, past a wait and a time item; in the
    // third, 4.99 is held against 5 past a frame item.
    const std::pair<const char*, const char*> refused[] = {
        {"wait:Enter 60:X 30:Z",
         "key script item 3 \"30:Z\": frame 30 comes before frame 60 of item 2 \"60:X\"; the "
         "items are typed in order"},
        {"wait:Enter 60:X wait:Y t1:Q 59:Z",
         "key script item 5 \"59:Z\": frame 59 comes before frame 60 of item 2 \"60:X\"; the "
         "items are typed in order"},
        {"wait:Enter t5:X 100:Y t4.99:Z",
         "key script item 4 \"t4.99:Z\": its time comes before that of item 2 \"t5:X\"; the "
         "items are typed in order"},
    };
    for (const auto& [script, says] : refused) {
        const auto result = parse_key_script(script);
        ASSERT_TRUE(std::holds_alternative<KeyScriptError>(result)) << script;
        EXPECT_EQ(std::get<KeyScriptError>(result).message, says);
    }
    // One moment twice is the moment's keys in one item; frames and times are not compared.
    for (const char* script :
         {"wait:Enter 30:X 30:Z", "wait:Enter 60:X t1:Z 70:Y", "t5:X t5:Y wait:Z t6:Q"})
        EXPECT_TRUE(std::holds_alternative<std::vector<KeyScriptItem>>(parse_key_script(script)))
            << script;
}

TEST(KeyScript, EveryKeyTheWindowTypesHasANameThatReadsBack) {
    std::vector<pc::Keystroke> keys;
    for (char c = 32; c < 127; ++c)
        keys.push_back(pc::character_keystroke(c));
    // Tab stands in this list with character 0, as Shift+Tab; plain Tab is added below with its
    // own character, and the two need different names.
    for (const std::uint8_t code :
         {pc::scan::up, pc::scan::down, pc::scan::left, pc::scan::right, pc::scan::home,
          pc::scan::end, pc::scan::page_up, pc::scan::page_down, pc::scan::insert, pc::scan::del,
          pc::scan::tab})
        keys.push_back({0, code});
    keys.push_back({'\r', pc::scan::enter});
    keys.push_back({27, pc::scan::esc});
    keys.push_back({'\t', pc::scan::tab});
    keys.push_back({'\b', pc::scan::backspace});
    for (int n = 1; n <= 12; ++n)
        for (const auto shift :
             {pc::KeyShift::none, pc::KeyShift::shift, pc::KeyShift::ctrl, pc::KeyShift::alt})
            keys.push_back({0, pc::function_key_scan_code(n, shift)});
    for (const pc::Keystroke key : keys) {
        const std::string name = key_name(key);
        // An empty name would make the script "5:", which is refused for having no key, so the
        // test stops here with the codes of the key instead.
        ASSERT_FALSE(name.empty()) << int(key.character) << "/" << int(key.scan_code);
        EXPECT_EQ(single_key("5:" + name), key) << name;
    }
    EXPECT_TRUE(key_name({0, 0x77}).empty());  // Ctrl+Home: no key of the window's
}

TEST(KeyScript, ATimeItemNamesTheRefreshThatTypesIt) {
    // A refresh at emulated time t types the items at or before its tick; the item the window
    // writes for it is typed by that refresh and by none before it.
    const std::int64_t period = pc::Machine::refresh_period_ns;
    // Ticks start at 1 because tick 0 has no refresh before it to compare with. Each is tried at
    // its start, a third of the way in and in its last nanosecond, since a refresh may be served
    // late in its period.
    for (std::int64_t tick = 1; tick < 3000; tick += 7) {
        for (const std::int64_t into : {std::int64_t{0}, period / 3, period - 1}) {
            const std::int64_t now = tick * period + into;
            const int item = time_item_for_refresh(now);
            EXPECT_TRUE(time_item_due(item, now)) << now;
            // The refresh before, however late in its period.
            EXPECT_FALSE(time_item_due(item, tick * period - 1)) << now;
        }
    }
}

TEST(KeyScript, ItemsAreHandedOutInOrder) {
    // next only looks at the item, so it can be called repeatedly; advance moves on. The index
    // counts from 0 and is 1 after the first advance. Past the last item next gives null, so
    // callers must check before using it.
    KeyScript script(items_of("wait:Enter 3:Z"));
    ASSERT_NE(script.next(), nullptr);
    EXPECT_TRUE(script.next()->is_wait());
    script.advance();
    EXPECT_EQ(script.next()->frame, 3);
    EXPECT_EQ(script.next_index(), 1u);
    script.advance();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.next(), nullptr);
}

}  // namespace
}  // namespace velvetreel::host
