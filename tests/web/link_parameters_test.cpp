// The page's link as the program's options: every value one value, and the faults named as the
// link names them.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "host/options/session_link.hpp"
#include "host/web/link_parameters.hpp"

namespace velvetreel::host::web {
namespace {

using Parameters = std::vector<LinkParameter>;

// Feeds lists of link parameters to options_from_link and checks either the options that come out
// or the message that refuses them. The result is a variant of LinkRun and LinkError: options_of
// unwraps the first and error_of the second, and each records a test failure and returns an empty
// value if it meets the other. The tests go from single values through refused characters, names
// and repeats to a whole session packed into one run parameter. That last test makes its value
// with run_value, so packing and unpacking are checked against each other.
Options options_of(const Parameters& parameters) {
    const auto result = options_from_link(parameters);
    if (const auto* error = std::get_if<LinkError>(&result)) {
        ADD_FAILURE() << error->message;
        return {};
    }
    return std::get<LinkRun>(result).options;
}

// A link that is accepted when it should be refused fails here with "taken", and the empty string
// returned then fails the caller's comparison with a message as well.
std::string error_of(const Parameters& parameters) {
    const auto result = options_from_link(parameters);
    if (const auto* error = std::get_if<LinkError>(&result)) return error->message;
    ADD_FAILURE() << "taken";
    return {};
}

// Each value differs from what an empty link gives, so a parameter that was dropped would show.
TEST(LinkParameters, EachSetsItsOption) {
    const Options options = options_of({{"clock", "21:30:00.00"},
                                        {"keys", "wait:Enter 30:X"},
                                        {"speed", "12"},
                                        {"maxFrames", "200"},
                                        {"machineSpeed", "max"},
                                        {"adapter", "ega"},
                                        {"videoMemory", "128"},
                                        {"filter", "crt"},
                                        {"aspect", "off"}});
    ASSERT_TRUE(options.clock);
    // 21:30 is 21 * 60 + 30 = 1290 minutes, which is 77,400 seconds or 7,740,000 hundredths.
    EXPECT_EQ(options.clock->total_hundredths(), ((21 * 60 + 30) * 60) * 100);
    EXPECT_EQ(options.keys, "wait:Enter 30:X");
    EXPECT_EQ(options.command_tail, "12");
    EXPECT_EQ(options.max_frames, 200);
    EXPECT_TRUE(options.machine_speed_max);
    EXPECT_EQ(options.adapter, pc::AdapterKind::ega);
    EXPECT_EQ(options.video_memory_kb, 128);
    EXPECT_EQ(options.filter, Filter::crt);
    EXPECT_FALSE(options.aspect);
    // A link without parameters must leave the defaults untouched.
    EXPECT_EQ(options_of({}), Options{});
}

// A value that would be more options on a command line stays one value, and is refused.
TEST(LinkParameters, AValueIsNeverSplit) {
    // If the line ends split the value, --max-frames 40 would become an option that the link never
    // named.
    const std::string error = error_of({{"clock", "21:30:00.00\n--max-frames\n40"}});
    EXPECT_EQ(error,
              "the link's clock holds a control character (a line end, U+000A); a value of a "
              "link is one value, and may hold none");
    // The program's argument too: a space is a character of it, a line end is not.
    EXPECT_EQ(options_of({{"speed", "3 --max-frames 40"}}).command_tail, "3 --max-frames 40");
    // The text stays in the argument and sets no frame limit, so the space did not split it.
    EXPECT_EQ(options_of({{"speed", "3 --max-frames 40"}}).max_frames, std::nullopt);
}

TEST(LinkParameters, ControlCharactersAreNamedWithTheirParameter) {
    struct Case {
        LinkParameter parameter;
        std::string named;
    };
    // The length is given for "3\0" because a plain literal would stop at the zero byte and lose
    // the character under test. The bytes C2 85 are the UTF-8 form of U+0085, so that row needs
    // the characters decoded: neither byte alone is the control character.
    const Case cases[] = {
        {{"keys", "wait:Enter\t30:X"}, "keys holds a control character (a tab, U+0009)"},
        {{"speed", std::string("3\0", 2)}, "speed holds a control character (U+0000)"},
        {{"adapter", "vga\x7f"}, "adapter holds a control character (U+007F)"},
        {{"keys", "30:X\xc2\x85"}, "keys holds a control character (U+0085)"},
        {{"clock", "\r21:30:00.00"}, "clock holds a control character (a line end, U+000D)"},
    };
    for (const Case& c : cases)
        EXPECT_NE(error_of({c.parameter}).find(c.named), std::string::npos)
            << c.parameter.name << ": " << error_of({c.parameter});
    // Characters beyond ASCII are no control characters: the key script names what it takes.
    EXPECT_NE(error_of({{"keys", "30:\xc3\xa9"}}).find("keys: "), std::string::npos);
}

// Names are matched with their case, so "Clock" is as unknown as "colour", and the message quotes
// the name as it was given.
TEST(LinkParameters, UnknownAndRepeatedParametersAreNamed) {
    EXPECT_EQ(
        error_of({{"colour", "red"}}),
        "the link has a parameter this page does not know, \"colour\" (it takes clock, "
        "keys, speed, maxFrames, machineSpeed, adapter, videoMemory, filter, aspect and run)");
    // Names as the link spells them: the command line's are not the link's.
    EXPECT_NE(error_of({{"max-frames", "40"}}).find("\"max-frames\""), std::string::npos);
    EXPECT_NE(error_of({{"Clock", "21:30:00.00"}}).find("\"Clock\""), std::string::npos);
    // The two clocks are not neighbours and have different values, so the repeat must be found
    // across the whole list and is refused instead of letting one of them win.
    EXPECT_EQ(error_of({{"clock", "21:30:00.00"}, {"keys", "wait:Enter"}, {"clock", "22:00:00"}}),
              "the link gives clock twice; it may give it once");
}

// What a value's fault says, in the link's words: no option's dashes, no --help.
TEST(LinkParameters, WrongValuesSpeakTheLinksLanguage) {
    struct Case {
        LinkParameter parameter;
        std::string starts;
    };
    // Each row gives just the start of the message, which leaves the rest of the wording free to
    // change.
    const Case cases[] = {
        {{"clock", "25:00:00.00"}, "clock must be HH:MM:SS.hh"},
        {{"maxFrames", "lots"}, "maxFrames must be a whole number"},
        {{"machineSpeed", "fast"}, "machineSpeed"},
        {{"adapter", "hercules"}, "adapter must be ega|vga|cga|mda"},
        {{"videoMemory", "512"}, "videoMemory must be 64|128|192|256"},
        {{"filter", "blur"}, "filter must be nearest|sharp|linear|crt"},
        {{"aspect", "yes"}, "aspect must be on|off"},
        {{"keys", "30:Nokey"}, "keys: "},
        {{"keys", "@session.keys"}, "keys is a key script such as wait:Enter 30:X, not a file"},
        {{"speed", std::string(127, '1')}, "speed is longer than DOS allows"},
    };
    for (const Case& c : cases) {
        const std::string error = error_of({c.parameter});
        // rfind with position 0 can match only at the very start, so 0 means that the message
        // begins with the expected words.
        EXPECT_EQ(error.rfind(c.starts, 0), 0u) << c.parameter.name << ": " << error;
        EXPECT_EQ(error.find("--"), std::string::npos) << error;
        EXPECT_EQ(error.find("help"), std::string::npos) << error;
    }
}

// A shared run: the session of the page's "Share this run", played as it was made.
TEST(LinkParameters, ASharedRunIsTheSessionItHolds) {
    // The session holds its settings under the command line's names, such as --max-frames, while
    // the link around it uses its own.
    SessionFile session;
    session.settings = {{"--clock", "21:30:00.00"}, {"--max-frames", "400"}};
    session.argument = "12";
    session.keys = "wait:Enter 30:X 60:z";
    const std::string value = run_value(session);
    // The filter is given beside the run and accepted, since the session does not fix how the
    // picture looks; clock and keys beside it are refused below.
    const auto result = options_from_link(Parameters{{"run", value}, {"filter", "crt"}});
    // The message is read only if the assertion fails, and then the variant does hold a LinkError.
    ASSERT_TRUE(std::holds_alternative<LinkRun>(result)) << std::get<LinkError>(result).message;
    const LinkRun& run = std::get<LinkRun>(result);
    EXPECT_TRUE(run.shared);
    ASSERT_TRUE(run.options.clock);
    EXPECT_EQ(run.options.clock->total_hundredths(), (21 * 60 + 30) * 60 * 100);
    EXPECT_EQ(run.options.max_frames, 400);
    // The script comes back with one key to a line, though it went in separated by spaces.
    EXPECT_EQ(run.options.keys, "wait:Enter\n30:X\n60:z\n");
    EXPECT_EQ(run.options.command_tail, "12");
    EXPECT_EQ(run.options.filter, Filter::crt);
    EXPECT_FALSE(std::get<LinkRun>(options_from_link(Parameters{{"clock", "21:30:00.00"}})).shared);

    std::string changed = value;
    // Picks whichever of A and B is not there already, so the value is sure to differ by one
    // character.
    changed[5] = changed[5] == 'A' ? 'B' : 'A';
    EXPECT_EQ(error_of({{"run", changed}}).rfind("the link is damaged", 0), 0u)
        << error_of({{"run", changed}});
    // Half the value must be told apart from a damaged one, so that the reader learns that the end
    // is missing.
    const std::string cut = error_of({{"run", value.substr(0, value.size() / 2)}});
    EXPECT_EQ(cut.rfind("the link is cut short", 0), 0u) << cut;
    // The first character carries the form, so replacing it with 7 gives a form newer than this
    // one reads.
    EXPECT_EQ(error_of({{"run", "7" + value.substr(1)}}).rfind("the link is of form 7, newer", 0),
              0u);
    // Both orders are tried, the run before the other parameter and after it, so the check cannot
    // depend on which comes first.
    EXPECT_EQ(error_of({{"run", value}, {"keys", "wait:Enter"}}),
              "the link gives keys beside a shared run, which fixes it itself");
    EXPECT_EQ(error_of({{"clock", "21:30:00.00"}, {"run", value}}),
              "the link gives clock beside a shared run, which fixes it itself");
}

}  // namespace
}  // namespace velvetreel::host::web
