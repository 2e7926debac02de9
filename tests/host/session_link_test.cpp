// A session as a link: read back to the same session, short, and refused in words when it is
// damaged, cut short or of another form, never read as another run.
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "host/options/key_script.hpp"
#include "host/options/session_link.hpp"
#include "support/option_words.hpp"

namespace velvetreel::host {
namespace {

// What a key script types, and when, without how it was spelled.
struct TypedItem {
    int frame, time;
    std::vector<pc::Keystroke> keys;
    friend bool operator==(const TypedItem&, const TypedItem&) = default;
};

// The check is an EXPECT because ASSERT needs a function that returns nothing. A script that
// cannot be read has then failed the test already, and get_if makes an empty list of it where get
// would throw.
std::vector<TypedItem> typed(const std::string& keys) {
    const auto parsed = parse_key_script(keys);
    EXPECT_TRUE(std::holds_alternative<std::vector<KeyScriptItem>>(parsed)) << keys;
    std::vector<TypedItem> items;
    if (const auto* list = std::get_if<std::vector<KeyScriptItem>>(&parsed))
        for (const auto& item : *list)
            items.push_back({item.frame, item.time, item.keys});
    return items;
}

// Every key a link can hold, a few to an item, at moments of every kind.
SessionFile every_key_session() {
    // The values sit at far ends: the last hundredth of a day, and a frame limit of 1000000000
    // that the last key's frame equals. The argument has a leading blank, quotes, a tab and a
    // control byte, which would show any trimming or quoting on the way.
    SessionFile session;
    session.settings = {{"--clock", "23:59:59.99"},
                        {"--machine-speed", "0.5"},
                        {"--adapter", "ega"},
                        {"--video-memory", "128"},
                        {"--max-frames", "1000000000"}};
    session.argument = " 3 \"quoted\"\t\x01";
    std::string keys =
        "wait:Enter 1:Shift+Tab,Backspace,Up,Down,Left,Right,Home,End,PgUp,PgDn,"
        "Ins,Del,Space,Esc,Tab t0.00:F1 ";
    // Four shifts by twelve function keys make 48 items, each at a wait of its own.
    for (const std::string shift : {"", "Shift+", "Ctrl+", "Alt+"})
        for (int n = 1; n <= 12; ++n)
            keys += "wait:" + shift + "F" + std::to_string(n) + " ";
    // Each printable character from ! to ~ gets an item 97 frames after the last, with a comma key
    // behind it. The first is 98:!,, where one comma separates and the next is the key; for the
    // comma itself it reads 1165:,,, and the last item falls on frame 9119.
    int frame = 1;
    for (char c = '!'; c < 127; ++c)
        keys += std::to_string(frame += 97) + ":" + std::string(1, c) + ",, ";
    // Closes with the largest moments and with wait::, where the second colon is the key.
    keys += "t9999999.99:z wait:: 1000000000:X";
    session.keys = keys;
    return session;
}

// Fifty keys as a viewer types them through a run: the notice, the show's keys a few seconds
// apart, the help box, a wait or two, and the end.
SessionFile typical_session() {
    SessionFile session;
    session.settings = {{"--clock", "21:47:13.58"}, {"--max-frames", "5280"}};
    std::string keys = "wait:Enter";
    const char* show_keys[] = {"Z", "X", "C", "Z,X", "F9", "Space", "x", "z"};
    // Frames run from 40 in steps of 113 to 40 + 44 * 113 = 5012, inside the limit of 5280. With
    // the wait before and the three items after, the script has 1 + 45 + 3 = 49 items; where i % 8
    // is 3 the item holds two keys.
    for (int i = 0; i < 45; ++i)
        keys += " " + std::to_string(40 + i * 113) + ":" + show_keys[i % 8];
    keys += " t212.43:? wait:Esc wait:Enter";
    session.keys = keys;
    return session;
}

// Gives the words of the refusal, or a text with none of the expected words in it, so that a value
// wrongly accepted fails the caller's search. An exception of another type is not caught and fails
// the test by itself.
std::string refusal(std::string_view value) {
    try {
        session_of_run_value(value);
    } catch (const SessionLinkError& error) {
        return error.what();
    }
    return "(read as a run)";
}

TEST(SessionLink, ReadsBackToTheSameSettingsArgumentAndKeys) {
    const SessionFile session = every_key_session();
    const std::string value = run_value(session);
    ASSERT_TRUE(value.starts_with("1."));
    // Letters, digits, - and _ need no escaping in a query string, so the value can be pasted into
    // an address as it is. The cast is needed because isalnum is undefined for a negative char.
    for (const char c : value.substr(2))
        ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << c;
    const SessionFile back = session_of_run_value(value);
    EXPECT_EQ(back.settings, session.settings);
    EXPECT_EQ(back.argument, session.argument);
    // The keys are compared by what they type, since the link does not have to keep their
    // spelling.
    EXPECT_EQ(typed(back.keys), typed(session.keys));
    // The same run makes the same link again.
    EXPECT_EQ(run_value(back), value);

    // A session with nothing in it is still a run with a link, and must not come back with
    // defaults filled in.
    const SessionFile bare = session_of_run_value(run_value(SessionFile{}));
    EXPECT_TRUE(bare.settings.empty());
    EXPECT_TRUE(bare.argument.empty());
    EXPECT_TRUE(bare.keys.empty());
}

TEST(SessionLink, ATypicalRunOfFiftyKeysIsShort) {
    const SessionFile session = typical_session();
    const std::string link = session_link(session, "https://example.org/velvetreel/");
    std::cout << "a run of 50 keys: " << link.size() << " characters\n";
    // This counts items, not keys: a pair such as Z,X is one item.
    EXPECT_EQ(typed(session.keys).size(), 49u);  // one item holds two of the keys
    EXPECT_LT(link.size(), 400u) << link;        // well under 2,000: a step and a byte a key
    EXPECT_EQ(typed(session_of_link(link).keys), typed(session.keys));
}

TEST(SessionLink, EveryChangeOfOneCharacterIsRefusedAsDamage) {
    const std::string value = run_value(typical_session());
    // The 64 characters a link is made of, and six that do not belong in one, so a change is tried
    // both to another valid character and to a foreign one.
    const std::string others =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.=+/% ";
    // Starts at 2, behind the form's number and its dot; other numbers are tested in
    // OtherFormsAreNamed.
    for (std::size_t at = 2; at < value.size(); ++at) {
        for (const char c : others) {
            if (c == value[at]) continue;
            std::string changed = value;
            changed[at] = c;
            const std::string why = refusal(changed);
            // Either wording will do, as long as the changed link is refused: what must not happen
            // is that it is read as another run.
            ASSERT_TRUE(why.find("damaged") != std::string::npos ||
                        why.find("cut short") != std::string::npos)
                << "character " << at << " made " << c << ": " << why;
        }
    }
}

TEST(SessionLink, EveryLinkCutShortIsRefused) {
    const std::string value = run_value(typical_session());
    // Past its form's number, every link cut short knows it is.
    for (std::size_t size = 2; size < value.size(); ++size) {
        const std::string why = refusal(value.substr(0, size));
        ASSERT_NE(why.find("the link is cut short"), std::string::npos)
            << size << " characters: " << why;
    }
    // With the dot gone too, the lone 1 counts as damage and not as a link cut short.
    EXPECT_NE(refusal(value.substr(0, 1)).find("damaged"), std::string::npos);
}

TEST(SessionLink, OtherFormsAreNamed) {
    // The body keeps its dot, so "2" + body reads 2. and so on, with all the rest intact: the
    // number alone must cause the refusal. Dropping the dot as well leaves a value with no number
    // in front.
    const std::string body = run_value(typical_session()).substr(1);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2" + body, "of form 2, newer than this velvetreel reads (form 1)"},
        {"17" + body, "of form 17, newer"},
        {"0" + body, "of form 0, an old form this velvetreel no longer reads"},
        {body.substr(1), "does not begin with its form's number"},
        {"x" + body, "does not begin with its form's number"},
        {"", "does not begin with its form's number"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_NE(refusal(value).find(expected), std::string::npos)
            << value << ": " << refusal(value);
}

TEST(SessionLink, LinksAndQueryStringsGiveTheirRun) {
    const std::string value = run_value(typical_session());
    // The run is found with or without an address, among other parameters, before a fragment and
    // with its dot escaped. The page's own filter and aspect are passed over, unlike the clock and
    // maxFrames refused in the next test.
    const std::vector<std::string> links = {
        "https://example.org/velvetreel/?run=" + value,
        "https://example.org/velvetreel/index.html?filter=crt&run=" + value + "&aspect=off#top",
        "?run=" + value,
        "run=" + value,
        "?run=" + value.substr(0, 1) + "%2E" + value.substr(2),  // an escaped dot
        "file:///home/a/site/index.html?run=" + value,
    };
    for (const std::string& link : links) {
        EXPECT_TRUE(looks_like_link(link)) << link;
        EXPECT_EQ(typed(session_of_link(link).keys), typed(typical_session().keys)) << link;
    }
    // File names that come close to a link: ./run=1 has run= but does not begin with it, and C:x
    // has a colon like an address.
    for (const std::string name : {"run.keys", "sessions/today", "./run=1", "C:x"})
        EXPECT_FALSE(looks_like_link(name)) << name;
}

TEST(SessionLink, ALinkThatIsNotOneRunIsRefused) {
    const std::string value = run_value(typical_session());
    // A parameter that would change the run is refused even beside a valid run, and so is a second
    // run, though both are the same here. In the last case %20 is undone first, so the message
    // shows the blank itself.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://example.org/velvetreel/", "holds no run"},
        {"?clock=21:30:00.00&keys=wait:Enter", "the link's \"clock\" is not part of a shared run"},
        {"?run=" + value + "&maxFrames=40", "\"maxFrames\" is not part of a shared run"},
        {"?run=" + value + "&run=" + value, "gives run twice"},
        {"?run=" + value.substr(0, 20) + "%20" + value.substr(20), "holds \" \""},
    };
    for (const auto& [link, expected] : cases) {
        try {
            session_of_link(link);
            ADD_FAILURE() << link;
        } catch (const SessionLinkError& error) {
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
        }
    }
}

TEST(SessionLink, ASessionNoLinkHoldsIsRefused) {
    // The faults are found while the link is being made, so no link comes out that its reader
    // would refuse. The fields are settings, argument and keys. DOS keeps a count, the argument
    // and a carriage return in 128 bytes, so 127 characters cannot fit.
    const std::vector<std::pair<SessionFile, std::string>> cases = {
        {{{{"--clock", "25:00:00.00"}}, "", ""}, "--clock must be"},
        {{{{"--headless", ""}}, "", ""}, "--headless is no setting"},
        {{{}, std::string(127, '3'), ""}, "longer than DOS allows"},
        {{{}, "", "wait:Nope"}, "unknown key"},
    };
    for (const auto& [session, expected] : cases) {
        try {
            run_value(session);
            ADD_FAILURE() << expected;
        } catch (const SessionLinkError& error) {
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
        }
    }
}

TEST(SessionLink, TheSiteIsAnAddressTheRunIsAddedTo) {
    const std::string value = run_value(SessionFile{});
    EXPECT_EQ(link_of_run_value(value, ""), "?run=" + value);
    EXPECT_EQ(link_of_run_value(value, "https://a.example/vr/"),
              "https://a.example/vr/?run=" + value);
    // A site that already has a query gets the run behind &, and one that ends in a bare ? gets no
    // second mark.
    EXPECT_EQ(link_of_run_value(value, "https://a.example/?lang=en"),
              "https://a.example/?lang=en&run=" + value);
    EXPECT_EQ(link_of_run_value(value, "https://a.example/?"), "https://a.example/?run=" + value);
    // An empty text means no fault. A port, a missing slash at the end and a file address are all
    // accepted.
    for (const std::string site :
         {"https://a.example/vr/", "http://localhost:8000", "file:///srv/site/"})
        EXPECT_EQ(site_fault(site), "") << site;
    // A scheme has to begin with a letter, which rules out 1http. A fragment is refused because
    // anything added behind # belongs to the fragment and would not be read as a query.
    for (const auto& [site, expected] : std::vector<std::pair<std::string, std::string>>{
             {"example.org", "is not a page's address"},
             {"https://", "is not a page's address"},
             {"1http://a.example/", "is not a page's address"},
             {"https://a.example/my page/", "holds a blank"},
             {"https://a.example/\n", "holds a blank"},
             {"https://a.example/#run", "fragment"}})
        EXPECT_NE(site_fault(site).find(expected), std::string::npos) << site;
}

TEST(SessionLinkOptions, ReplayAndPrintLinkTakeALink) {
    const std::string link = session_link(typical_session(), "https://example.org/vr/");
    // The link's settings arrive as if given on the command line: 21:47:13.58 becomes {21, 47, 13,
    // 58}.
    const auto replayed = parse({"--replay", link});
    ASSERT_TRUE(std::holds_alternative<Options>(replayed));
    EXPECT_EQ(std::get<Options>(replayed).clock, (pc::TimeOfDay{21, 47, 13, 58}));
    EXPECT_EQ(std::get<Options>(replayed).max_frames, 5280);
    EXPECT_EQ(typed(std::get<Options>(replayed).keys), typed(typical_session().keys));

    const auto printed = parse({"--print-link", link, "--site", "http://localhost/"});
    ASSERT_TRUE(std::holds_alternative<Options>(printed));
    // The option keeps the run's value and not the link it came in, so the address can be
    // replaced: the link named example.org and the site here is localhost.
    EXPECT_EQ(std::get<Options>(printed).print_link, run_value(typical_session()));
    EXPECT_EQ(std::get<Options>(printed).site, "http://localhost/");

    // Each refusal begins with the option at fault, so the same damaged link is told apart under
    // --replay and --print-link. A site without --print-link has nothing to be added to and is
    // refused as well.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"--replay", link.substr(0, link.size() - 6)}, "--replay: the link is cut short"},
        {{"--replay", "?run=3" + link.substr(link.find('.'))}, "--replay: the link is of form 3"},
        {{"--print-link", "?run=1.AAAAAAAAAA"}, "--print-link: the link is damaged"},
        {{"--site", "https://a.example/"}, "--site is the page's address for --print-link"},
        {{"--print-link", link, "--site", "a.example"}, "--site: \"a.example\" is not"},
    };
    for (const auto& [words, expected] : refused) {
        const auto result = parse(words);
        ASSERT_TRUE(std::holds_alternative<OptionError>(result)) << words[1];
        EXPECT_NE(std::get<OptionError>(result).message.find(expected), std::string::npos)
            << std::get<OptionError>(result).message;
    }
}

}  // namespace
}  // namespace velvetreel::host
