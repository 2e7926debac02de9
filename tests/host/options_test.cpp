// The host options: every option, its values, the command tail, and what is refused.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/options/host_keys.hpp"
#include "host/options/options.hpp"
#include "host/system/text_util.hpp"
#include "support/option_words.hpp"

namespace velvetreel::host {
namespace {

// Unwraps a parse that must succeed. A refusal is reported with the parser's message, and default
// options are returned in its place, so the caller's loop goes on to its next case where std::get
// on the wrong alternative would throw. An answer such as ShowHelp fails the second check alone.
Options parsed(const std::vector<std::string>& words) {
    auto result = parse(words);
    if (const auto* error = std::get_if<OptionError>(&result))
        ADD_FAILURE() << "refused: " << error->message;
    EXPECT_TRUE(std::holds_alternative<Options>(result));
    return std::holds_alternative<Options>(result) ? std::get<Options>(result) : Options{};
}

// One accepted command line: the words given to the parser, a test of the options they make, and
// the label that the trace prints when that test is false.
struct GoodCase {
    std::vector<std::string> words;
    std::function<bool(const Options&)> holds;
    std::string what;
};

TEST(HostOptions, EachOptionTakesItsValues) {
    // Only the first case looks at the defaults together; each later one looks at the fields its
    // own words set. A new option with a default worth pinning needs a line in both places.
    const std::vector<GoodCase> cases = {
        {{},
         [](const Options& o) {
             return !o.headless && o.video_memory_kb == 256 && o.adapter == pc::AdapterKind::vga &&
                    o.aspect && o.filter == Filter::sharp && o.sound && !o.max_frames &&
                    o.command_tail.empty();
         },
         "defaults"},
        {{"--headless"}, [](const Options& o) { return o.headless; }, "headless"},
        {{"--clock", "23:59:59.99"},
         [](const Options& o) {
             return o.clock == pc::TimeOfDay{23, 59, 59, 99};
         },
         "clock"},
        {{"--clock=00:00:00.00"},
         [](const Options& o) {
             return o.clock == pc::TimeOfDay{0, 0, 0, 0};
         },
         "clock with ="},
        {{"--keys", "wait:Enter 30:Z,X"},
         [](const Options& o) { return o.keys == "wait:Enter 30:Z,X"; },
         "keys"},
        {{"--shot", "12=a.png", "--shot", "wait2=b.txt", "--shot", "final=c.PNG", "--shot",
          "exit=d.txt"},
         [](const Options& o) {
             // Repeated --shot options add up in the order given, where a repeated --adapter in
             // the last case replaces the earlier one. The file c.PNG shows that the ending is
             // accepted in capitals too.
             return o.shots.size() == 4 &&
                    o.shots[0].moment == ShotMoment{ShotMoment::Kind::frame, 12} &&
                    o.shots[0].file == "a.png" &&
                    o.shots[1].moment == ShotMoment{ShotMoment::Kind::wait, 2} &&
                    o.shots[2].moment.kind == ShotMoment::Kind::final &&
                    o.shots[3].moment.kind == ShotMoment::Kind::exit;
         },
         "shots"},
        {{"--shot", "t31.5=a.png", "--shot", "t2=b.txt", "--shot", "t0.05=c.txt"},
         [](const Options& o) {
             // A time moment is held in hundredths of a second, and the digits after the point are
             // read by place: t31.5 is 31 * 100 + 50 = 3150, t2 is 200, and t0.05 is 5, not 50.
             return o.shots.size() == 3 &&
                    o.shots[0].moment == ShotMoment{ShotMoment::Kind::time, 3150} &&
                    o.shots[1].moment == ShotMoment{ShotMoment::Kind::time, 200} &&
                    o.shots[2].moment == ShotMoment{ShotMoment::Kind::time, 5};
         },
         "time shots"},
        {{"--max-frames", "1"}, [](const Options& o) { return o.max_frames == 1; }, "max frames"},
        {{"--data", "some/dir"}, [](const Options& o) { return o.data_dir == "some/dir"; }, "data"},
        {{"--video-memory", "128"},
         [](const Options& o) { return o.video_memory_kb == 128; },
         "video memory"},
        {{"--adapter", "mda"},
         [](const Options& o) { return o.adapter == pc::AdapterKind::mda; },
         "adapter"},
        {{"--machine-speed", "2.5"},
         [](const Options& o) { return o.machine_speed == 2.5 && !o.machine_speed_max; },
         "speed"},
        {{"--machine-speed", "max"}, [](const Options& o) { return o.machine_speed_max; }, "max"},
        {{"--aspect", "off"}, [](const Options& o) { return !o.aspect; }, "aspect"},
        {{"--filter", "nearest"},
         [](const Options& o) { return o.filter == Filter::nearest; },
         "filter"},
        {{"--integer-scale", "--fullscreen", "--vsync", "--nosound"},
         [](const Options& o) { return o.integer_scale && o.fullscreen && o.vsync && !o.sound; },
         "flags"},
        {{"--scale", "16"}, [](const Options& o) { return o.scale == 16; }, "scale"},
        {{"--capture-dir", "caps"},
         [](const Options& o) { return o.capture_dir == "caps"; },
         "capture dir"},
        {{"--record", "show.webm"},
         [](const Options& o) { return o.record == "show.webm"; },
         "record"},
        {{"--adapter", "ega", "--adapter", "cga"},
         [](const Options& o) { return o.adapter == pc::AdapterKind::cga; },
         "the last wins"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.holds(parsed(c.words)));
    }
}

// The first word that is not an option ends the options, so in "1 2 --nosound" the last word is
// text and sound stays as it was. A first -- is dropped from the tail, the words are joined by one
// space, and spaces inside a word are kept: "  7" and "x" give "  7 x". A lone - counts as a word
// of the tail.
TEST(HostOptions, TheWordsAfterTheOptionsAreTheCommandTail) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"12"}, "12"},
        {{"--headless", "12"}, "12"},
        {{"--headless", "--", "-3"}, "-3"},
        {{"--", "--headless"}, "--headless"},
        {{"1", "2", "--nosound"}, "1 2 --nosound"},
        {{"--nosound", "  7", "x"}, "  7 x"},
        {{"-"}, "-"},
    };
    for (const auto& [words, tail] : cases) {
        const Options options = parsed(words);
        EXPECT_EQ(options.command_tail, tail);
    }
    // The tail alone would not show whether --headless was also acted on: before the -- it must
    // be, after it it must not.
    EXPECT_TRUE(parsed({"--headless", "--", "-3"}).headless);
    EXPECT_FALSE(parsed({"--", "--headless"}).headless);
}

TEST(HostOptions, HelpAndVersion) {
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"--help"})));
    // A request for help is answered even when an ordinary option came before it.
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"--headless", "-h"})));
    for (const char* word : {"--version", "-V", "-v"})
        EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse({word}))) << word;
    // Help prints the two short forms of --version together as "-V, -v"; a piece of that printed
    // text, comma and all, must not pass for an option.
    EXPECT_TRUE(std::holds_alternative<OptionError>(parse({"-V,"})));
}

// The line of --help that names `option` (or its short form), and the lines of its text after
// it.
std::string help_entry(const std::string& help, std::string_view name,
                       std::string_view short_name) {
    // The line break and two spaces tie the match to the start of an option's line, so a mention
    // of the option inside another entry's text is not taken for its own entry.
    const auto at = help.find("\n  " + std::string(name));
    const auto short_at =
        short_name.empty() ? std::string::npos : help.find("\n  " + std::string(short_name) + ", ");
    // npos is the largest value of its type, so the minimum picks whichever search succeeded, and
    // is npos only when both failed.
    const auto start = std::min(at, short_at);
    if (start == std::string::npos) return {};
    // The search starts one past the entry's own line break, or it would find this same entry
    // again. An entry that closes its group runs on over the next group's title, up to the next
    // option; the last option of all has no such line after it and stops at the blank line.
    auto end = help.find("\n  -", start + 1);
    if (end == std::string::npos) end = help.find("\n\n", start);
    return help.substr(start, end - start);
}

// Every option as a user meets it, written out here and not taken from the table: what it
// takes, what holds without it, whether the configuration file may set it, whether it may be
// given only once.
struct ExpectedOption {
    // Searched for without a space after it, so no option listed earlier may begin with the whole
    // name of a later one. If one did, its entry would be found instead, and the comparison of the
    // entry's beginning would fail.
    const char* name;
    // Compared letter for letter with what help prints after the name. The tests read its first
    // character to tell an empty text from a filled one, so it must never be a null pointer.
    const char* value;  // "" for a flag
    // All the short forms as help prints them, so --version has "-V, -v" as one text; it is not a
    // word to hand to the parser.
    const char* short_name;
    // The exact words help puts in parentheses and the manual after "Default: ". An empty text
    // means that no default is looked for, not that its absence is checked.
    const char* default_shown;  // "" for none
    bool in_config_file;
    bool once;
};
// clang-format off
constexpr ExpectedOption expected_options[] = {
    {"--aspect",              "on|off",                   "", "on",          true,  false},
    {"--filter",              "nearest|sharp|linear|crt", "", "sharp",       true,  false},
    {"--integer-scale",       "",                         "", "off",         true,  false},
    {"--scale",               "N",                        "", "3",           true,  false},
    {"--fullscreen",          "",                         "", "off",         true,  false},
    {"--vsync",               "",                         "", "off",         true,  false},
    {"--nosound",             "",                         "", "sound on",    true,  false},
    {"--pause-on-focus-loss", "",                         "", "off",         true,  false},
    {"--fast-forward",        "N|max",                    "", "8",           true,  false},
    {"--no-messages",         "",                         "", "messages on", true,  false},
    {"--shot",                "WHEN=FILE",                "", "none",        false, false},
    {"--record",              "FILE",                     "", "none",        false, true},
    {"--capture-dir",         "DIR",                      "",
     "a velvetreel folder in the pictures directory, ~/Pictures or as xdg-user-dir names it, "
     "made at the first capture",                                             true,  false},
    {"--headless",            "",                         "", "off: a window", false, false},
    {"--keys",                "SCRIPT|@FILE",             "", "none",        false, true},
    {"--save-keys",           "FILE",                     "", "none",        false, true},
    {"--replay",              "FILE|LINK",                "", "none",        false, true},
    {"--print-link",          "FILE|LINK",                "", "",            false, true},
    {"--site",                "URL",                      "", "none: the query string alone",
                                                                              false, true},
    {"--max-frames",          "N",                        "", "headless: 100000; window: no limit",
                                                                              false, false},
    {"--data",                "DIR",                      "", "none",        false, false},
    {"--clock",               "HH:MM:SS.hh",              "",
     "the real time of day; headless: 12:00:00.00",                           false, true},
    {"--config",              "FILE",                     "",
     "~/.config/velvetreel/velvetreel.conf, or under $XDG_CONFIG_HOME, when it exists; "
     "headless: none",                                                        false, true},
    {"--print-config",        "",                         "", "",            false, false},
    {"--help",                "",                         "-h", "",          false, false},
    {"--version",             "",                         "-V, -v", "",      false, false},
    {"--adapter",             "ega|vga|cga|mda",          "", "vga",         false, false},
    {"--video-memory",        "64|128|192|256",           "", "256",         false, false},
    {"--machine-speed",       "X|max",                    "", "1",           false, false},
};
// clang-format on

// The entry's words joined by single spaces.
std::string folded(std::string_view text) {
    // Each run of white space becomes one space, including a run at the very beginning: "\n
    // --scale N" becomes " --scale N". The callers count on that leading space, and on a text that
    // wraps over several lines becoming one that can be searched.
    std::string out;
    for (const char c : text)
        if (!(std::isspace(static_cast<unsigned char>(c)) && !out.empty() && out.back() == ' '))
            out += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    return out;
}

// The names are compared as whole lists, so an option added, removed or moved in the program's
// table fails here until expected_options is changed to match, order included.
TEST(HostOptions, TheTableHoldsEveryOptionAUserMeetsInHelpsOrder) {
    std::vector<std::string> names, expected_names;
    for (const OptionInfo& option : option_table())
        names.emplace_back(option.name);
    for (const ExpectedOption& option : expected_options)
        expected_names.emplace_back(option.name);
    EXPECT_EQ(names, expected_names);
}

// Each expected option is sought in both documents, first by its name and the value it takes, then
// by its default. A changed wording therefore has to be changed in expected_options as well.
TEST(HostOptions, HelpAndTheManualShowEveryOptionWithWhatItTakesAndItsDefault) {
    const std::string help = help_text();
    for (const OptionGroup group : option_groups)
        EXPECT_NE(help.find(std::string(group_title(group)) + ":\n"), std::string::npos);
#ifdef VELVETREEL_MANUAL_PAGE  // the web build makes no manual page
    std::ifstream manual_file(VELVETREEL_MANUAL_PAGE);
    ASSERT_TRUE(manual_file) << VELVETREEL_MANUAL_PAGE;
    const std::string manual{std::istreambuf_iterator<char>(manual_file), {}};
    // Manual pages write a hyphen as a backslash and a hyphen, so the text sought is escaped the
    // same way: --max-frames is looked for as \-\-max\-frames.
    const auto roff = [](std::string_view text) {
        std::string out;
        for (const char c : text)
            out += c == '-' ? std::string("\\-") : std::string(1, c);
        return out;
    };
#endif
    for (const ExpectedOption& option : expected_options) {
        SCOPED_TRACE(option.name);
        const std::string entry = folded(help_entry(help, option.name, option.short_name));
        // Nothing below means much without an entry, so the test ends here; options later in the
        // list are then not looked at.
        ASSERT_FALSE(entry.empty());
        // Builds the left column of help in its printed order, short forms, name, value: "-h,
        // --help" or "--scale N".
        std::string left = std::string(option.name);
        if (*option.short_name) left = std::string(option.short_name) + ", " + left;
        if (*option.value) left += " " + std::string(option.value);
        // The space at the end closes the last word, so a value that help shows with more after
        // it, such as N|max where N is expected, does not pass.
        EXPECT_TRUE(entry.starts_with(" " + left + " ")) << entry;
        if (*option.default_shown) {
            // The long default of --capture-dir is wrapped over several lines in help; it can be
            // found as one text only because the entry was folded first.
            EXPECT_NE(entry.find("(" + std::string(option.default_shown) + ")"), std::string::npos)
                << entry;
        }
#ifdef VELVETREEL_MANUAL_PAGE
        // The manual is searched as it stands, not folded: the name must be set in bold by itself,
        // and the default below must keep to one line of the source.
        EXPECT_NE(manual.find("\\fB" + roff(option.name) + "\\fR"), std::string::npos);
        if (*option.default_shown) {
            EXPECT_NE(manual.find("Default: " + roff(option.default_shown) + "."),
                      std::string::npos);
        }
#endif
    }
}

// What the parser makes of each option: a flag is taken bare, a value is needed where one is
// taken, an option of one kind is refused a second time, and the configuration file takes what
// it may hold and refuses the rest.
TEST(HostOptions, EachOptionIsParsedAsWhatItIs) {
    for (const ExpectedOption& option : expected_options) {
        SCOPED_TRACE(option.name);
        const std::string name = option.name;
        if (*option.value) {
            // The name is the only word, so there is nothing to take as its value. Should the
            // parser answer with anything but an error, std::get throws and the test fails there.
            EXPECT_EQ(std::get<OptionError>(parse({name})).message,
                      name + " needs a value (see --help)");
        } else if (name != "--help" && name != "--version") {
            // --print-config has an answer type of its own, so either one counts as taken. The two
            // names left out above answer with ShowHelp and ShowVersion, which HelpAndVersion
            // covers.
            EXPECT_TRUE(std::holds_alternative<Options>(parse({name})) ||
                        std::holds_alternative<PrintConfig>(parse({name})));
        }
        const OptionInfo* info = find_option(name);
        // The pointer is used on the next line, so a name missing from the table has to end the
        // test here.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->in_config_file(), option.in_config_file);
    }
    // Twice: refused for those of one kind (before the value is read), the later winning for
    // the rest.
    const std::map<std::string, std::string> samples = {
        {"--aspect", "off"},        {"--filter", "linear"},
        {"--scale", "2"},           {"--fast-forward", "4"},
        {"--shot", "1=a.png"},      {"--record", "a.gif"},
        {"--capture-dir", "d"},     {"--keys", "1:x"},
        {"--save-keys", "s.txt"},   {"--site", "https://example.org/"},
        {"--max-frames", "5"},      {"--data", "d"},
        {"--clock", "01:00:00.00"}, {"--config", "c.conf"},
        {"--adapter", "ega"},       {"--video-memory", "64"},
        {"--machine-speed", "2"},   {"--integer-scale", "on"},
        {"--headless", ""},         {"--print-config", ""}};
    for (const ExpectedOption& option : expected_options) {
        const auto sample = samples.find(option.name);
        // Only an option with an entry in samples is tried twice, so a new option needs one there
        // to be covered by this loop.
        if (sample == samples.end()) continue;
        SCOPED_TRACE(option.name);
        std::vector<std::string> twice;
        for (int i = 0; i < 2; ++i) {
            twice.emplace_back(option.name);
            // An empty sample stands for a flag, and only its name is repeated: --headless
            // --headless.
            if (!sample->second.empty()) twice.push_back(sample->second);
        }
        // Both values are the same, so for an option of one kind this also shows that an identical
        // repeat is refused, not quietly accepted.
        const ParseResult result = parse(twice);
        const auto* error = std::get_if<OptionError>(&result);
        const std::string refusal =
            std::string(option.name) + " is given twice; it may be given once (see --help)";
        // The comparison works both ways: it fails when a once-only option is taken twice, and
        // when a repeatable one is refused with this message. The whole message is compared, so an
        // error about something else does not count as the refusal.
        EXPECT_EQ(error != nullptr && error->message == refusal, option.once)
            << (error ? error->message : "taken");
    }
    // Being taken twice does not show which value was kept, so two options are read back: the
    // scale must be 5, not 2.
    EXPECT_EQ(parsed({"--scale", "2", "--scale", "5"}).scale, 5);
    EXPECT_EQ(parsed({"--data", "a", "--data", "b"}).data_dir, std::filesystem::path("b"));
}

// --help folds to the width it is given, between words: every width holds the same words in the
// same order, and no line is longer than the width.
TEST(HostOptions, HelpFoldsToItsWidthBetweenWords) {
    const auto words = [](const std::string& text) {
        std::vector<std::string> all;
        std::string word;
        // The space added at the end closes the last word, which would otherwise be lost when the
        // text does not end in white space.
        for (const char c : text + ' ') {
            if (!std::isspace(static_cast<unsigned char>(c))) {
                word += c;
            } else if (!word.empty()) {
                all.push_back(word);
                word.clear();
            }
        }
        return all;
    };
    // Measures in bytes, without the line break. Text after the last line break is not measured,
    // so the help has to end with one for its last line to count.
    const auto widest_line = [](const std::string& text) {
        std::size_t widest = 0, start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            widest = std::max(widest, end - start);
        return widest;
    };
    // The words at 100 columns are the reference for every other width. Comparing words and not
    // text ignores where lines break, but catches a word lost, doubled, split or moved by the
    // folding.
    const std::vector<std::string> unfolded = words(help_text(100));
    struct Case {
        // The width asked for and the widest line that may come of it. They differ at the two
        // ends, where the help keeps to its own limits: 40 columns are folded as 60, and 200 as
        // 100.
        std::size_t columns, widest_allowed;
    };
    for (const Case c : {Case{80, 80}, Case{60, 60}, Case{72, 72}, Case{40, 60}, Case{200, 100}}) {
        SCOPED_TRACE(c.columns);
        const std::string help = help_text(c.columns);
        EXPECT_LE(widest_line(help), c.widest_allowed);
        // The upper bound alone would be met by folding everything far too narrow. At 80 columns
        // the widest line must have 73 to 80 characters.
        EXPECT_GT(widest_line(help), c.widest_allowed - 8) << "folded narrower than it may be";
        EXPECT_EQ(words(help), unfolded);
    }
    EXPECT_EQ(help_text(), help_text(80));
}

// The keys a viewer needs, the show's own among them, and how to leave.
TEST(HostOptions, HelpListsTheShowsKeysAndTheWindows) {
    // The width is given because the lines below are compared with their breaks: the one for Esc
    // ends at "then the" only when folded at 80.
    const std::string help = help_text(80);
    // The searches below start from this title, so the same words among the options above it do
    // not count. It is asserted, as there is nowhere to search from without it.
    const auto keys_at = help.find("\nKeys of the show:\n");
    ASSERT_NE(keys_at, std::string::npos);
    // An entry written without its line break matches the beginning of a line whose text may go
    // on.
    for (const char* line :
         {"  any key                 leave the opening notice\n",
          "  Z or F9                 toggle singing\n", "  X or F10                toggle playing",
          "  C or F7                 hold a long note, while singing\n",
          "  Space                   stop singing and playing\n",
          "  ? or /                  the help box; Enter closes it\n",
          "  Esc                     end the show: the candle is blown out, then the\n",
          "  F1                      leave at once\n",
          "  Alt+Enter               toggle fullscreen\n", "  Alt+F12, held           fast-forward",
          "  Ctrl+F12                the next filter"})
        EXPECT_NE(help.find(line, keys_at), std::string::npos) << line;
    // The first eight lines above, from "any key" to F1, are the show's; the other three are the
    // window's and come from another table. A ninth key of the show should get a line in that list
    // along with this number.
    EXPECT_EQ(show_keys().size(), 8u);
#ifdef VELVETREEL_MANUAL_PAGE  // the web build makes no manual page
    std::ifstream manual_file(VELVETREEL_MANUAL_PAGE);
    const std::string manual{std::istreambuf_iterator<char>(manual_file), {}};
    // In a manual page .TP starts an entry whose label is the line after it, so this finds the
    // keys as a label and not merely somewhere in the text.
    for (const ShowKeyInfo& key : show_keys())
        EXPECT_NE(manual.find(".TP\n" + std::string(key.keys) + "\n"), std::string::npos)
            << key.keys;
#endif
}

// The window's own keys come from one table: --help's list (above), the window's line of keys,
// the manual page's list and the README's table are made from it or checked against it.
TEST(HostKeys, TheWindowsLineTheManualAndTheReadmeNameEachKeyAsTheTableDoes) {
    // The whole line is pinned, order and double spaces included, so a new key or a shorter
    // wording in the table must be repeated here.
    EXPECT_EQ(host_keys_line(),
              "Alt+Enter fullscreen  Ctrl+F5 shot  Ctrl+F7 record  Pause  Alt+F12 fast  "
              "Ctrl+F8 mute  Ctrl+F11 4:3  Ctrl+F12 filter");
#ifdef VELVETREEL_MANUAL_PAGE
    std::ifstream manual_file(VELVETREEL_MANUAL_PAGE);
    const std::string manual{std::istreambuf_iterator<char>(manual_file), {}};
#endif
#ifdef VELVETREEL_README
    std::ifstream readme_file(VELVETREEL_README);
    ASSERT_TRUE(readme_file) << VELVETREEL_README;
    std::vector<std::string> readme_rows;
    bool in_table = false;
    for (std::string line; std::getline(readme_file, line);) {
        // The table is found by this sentence of the README. If it is reworded no rows are
        // collected, and the comparison at the end fails even though the table may be right.
        if (line.starts_with("Keys of the window itself, never seen by the program"))
            in_table = true;
        // The heading row is left out by its first cell, and a ruling row such as |---|---|
        // because no space follows its first bar.
        if (in_table && line.starts_with("| ") && !line.starts_with("| Key |"))
            readme_rows.push_back(line);
        // A blank line between the sentence and the table must not end the search, so a line
        // without a bar stops it only once a row has been read. Tables further down are then never
        // reached.
        if (in_table && !readme_rows.empty() && !line.starts_with("|")) break;
    }
    std::vector<std::string> table_rows;
#endif
    for (const HostKeyInfo& key : host_keys()) {
        SCOPED_TRACE(std::string(key.keys));
#ifdef VELVETREEL_MANUAL_PAGE
        // The table's text begins in lower case and has no full stop, while the manual writes it
        // as a sentence. The copy is given its capital, then its hyphens are escaped and the stop
        // is added in the search. The cast is needed because toupper is undefined for a negative
        // char.
        std::string text(key.text);
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        std::string roff_text;
        for (const char c : text)
            roff_text += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(manual.find(".TP\n" + std::string(key.keys) + "\n" + roff_text + ".\n"),
                  std::string::npos);
#endif
#ifdef VELVETREEL_README
        // Builds the row exactly as the README must hold it, one space inside each bar, so padding
        // a column there to line it up breaks the match.
        table_rows.push_back("| " + std::string(key.keys) + " | " + std::string(key.text) + " |");
#endif
    }
#ifdef VELVETREEL_README
    // Comparing the lists in one go catches a row that is missing, left over or out of order,
    // which a search for each key would not.
    EXPECT_EQ(readme_rows, table_rows) << "the README's table of the window's keys is the table's "
                                          "of src/host/options/host_keys.cpp, row for row";
#endif
}

TEST(HostOptions, HelpAndTheManualSayWhatEachExitStatusMeans) {
    const auto folded = [](std::string_view text) {
        std::string out;
        for (const char c : text)
            if (!(std::isspace(static_cast<unsigned char>(c)) && !out.empty() && out.back() == ' '))
                out += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
        return out;
    };
    // Both documents are folded, so a meaning is found wherever help or the manual happens to
    // break its lines.
    std::vector<std::pair<std::string, std::string>> documents = {{"--help", folded(help_text())}};
#ifdef VELVETREEL_MANUAL_PAGE  // the web build makes no manual page
    std::ifstream manual_file(VELVETREEL_MANUAL_PAGE);
    ASSERT_TRUE(manual_file) << VELVETREEL_MANUAL_PAGE;
    documents.emplace_back("the manual",
                           folded(std::string{std::istreambuf_iterator<char>(manual_file), {}}));
#endif
    // A status added to or dropped from the table has to be acknowledged here; the loop below
    // would go through any number of them.
    ASSERT_EQ(exit_statuses().size(), 3u);
    for (const auto& [name, text] : documents) {
        SCOPED_TRACE(name);
        const bool manual = name != "--help";
        for (const ExitStatusInfo& exit : exit_statuses()) {
            SCOPED_TRACE(exit.status);
            // The manual's text begins with a capital and escapes its hyphens.
            std::string wanted = manual ? "" : std::to_string(exit.status) + " ";
            // For the manual the first letter is dropped rather than turned into a capital, so
            // "abc" is sought as "bc" and matches either form. Help is searched for the number, a
            // space and the text unchanged; for the manual the number is not part of the search.
            for (const char c : manual ? exit.text.substr(1) : exit.text)
                wanted += c == '-' && manual ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(text.find(folded(wanted)), std::string::npos);
        }
        // What a signal makes of the status is said in both.
        for (const char* signal : {"SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", "SIGPIPE"})
            EXPECT_NE(text.find(signal), std::string::npos) << signal;
    }
}

TEST(HostOptions, BadOptionsAndValuesAreRefusedInOneLine) {
    // The second text is only a part of the message, enough to show which rule refused the words.
    // Some numbers are chosen for how they overflow: 4294967297 is 2^32 + 1 and would become an
    // acceptable 1 if cut to 32 bits, the shot at 99999999999999999999 does not fit 64 bits, and
    // 1e400 is beyond a double.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bogus"}, "unknown option"},
        {{"-3"}, "put -- before it"},
        {{"--clock"}, "needs a value"},
        {{"--clock", "24:00:00.00"}, "--clock"},
        {{"--clock", "12:60:00.00"}, "--clock"},
        {{"--clock", "1:00:00.00"}, "--clock"},
        {{"--clock", "12:00:00"}, "--clock"},
        {{"--clock", "12:00:00.0a"}, "--clock"},
        {{"--clock", "+1:00:00.00"}, "--clock"},
        {{"--keys", "Enter"}, "--keys"},
        {{"--keys", "0:Z"}, "--keys"},
        {{"--shot", "12"}, "WHEN=FILE"},
        {{"--shot", "12=a.bmp"}, "must end in"},
        {{"--shot", "0=a.png"}, "not a moment"},
        {{"--shot", "wait=a.png"}, "not a moment"},
        {{"--shot", "wait0=a.png"}, "not a moment"},
        {{"--shot", "-1=a.png"}, "not a moment"},
        {{"--shot", "99999999999999999999=a.png"}, "not a moment"},
        {{"--shot", "first=a.png"}, "not a moment"},
        {{"--shot", "t=a.png"}, "not a moment"},
        {{"--shot", "t1.234=a.png"}, "not a moment"},
        {{"--shot", "t1.=a.png"}, "not a moment"},
        {{"--shot", "t-1=a.png"}, "not a moment"},
        {{"--shot", "t99999999999=a.png"}, "not a moment"},
        {{"--shot", "1="}, "needs a file name"},
        {{"--shot", "1=.png"}, "not a file name"},
        {{"--shot", "1=dir/"}, "not a file name"},
        {{"--record", "a.gif", "--record", "b.gif"}, "--record is given twice"},
        {{"--record", "a.gif", "--record=a.gif"}, "--record is given twice"},
        {{"--keys", "wait:Enter", "--keys", "wait:Esc"}, "--keys is given twice"},
        {{"--clock", "01:00:00.00", "--clock", "02:00:00.00"}, "--clock is given twice"},
        {{"--record", "show.png"}, "a recording is .gif, .mp4 or .webm"},
        {{"--record", "show.APNG"}, "a recording is .gif, .mp4 or .webm"},
        {{"--max-frames", "0"}, "--max-frames"},
        {{"--max-frames", "-5"}, "--max-frames"},
        {{"--max-frames", "1e3"}, "--max-frames"},
        {{"--max-frames", "4294967297"}, "--max-frames"},
        {{"--video-memory", "100"}, "--video-memory"},
        {{"--video-memory", "256KB"}, "--video-memory"},
        {{"--adapter", "VGA"}, "--adapter"},
        {{"--machine-speed", "0"}, "--machine-speed"},
        {{"--machine-speed", "-1"}, "--machine-speed"},
        {{"--machine-speed", "nan"}, "--machine-speed"},
        {{"--machine-speed", "inf"}, "--machine-speed"},
        {{"--machine-speed", "1e400"}, "--machine-speed"},
        {{"--machine-speed", "2x"}, "--machine-speed"},
        {{"--aspect", "yes"}, "--aspect"},
        {{"--filter", "blur"}, "--filter"},
        {{"--scale", "0"}, "--scale"},
        {{"--scale", "17"}, "--scale"},
        {{"--data", ""}, "--data"},
        {{"--capture-dir="}, "--capture-dir"},
        {{"--record", "show.avi"}, "must end in"},
        {{"--headless=yes"}, "takes no value"},
        {{"--", std::string(127, '1')}, "command tail"},
        {{"--adapter", std::string("vga\n--evil", 10)}, "--adapter"},
    };
    for (const auto& [words, expected] : cases) {
        std::string shown;
        // The brackets keep empty words, and spaces within a word, visible in the trace.
        for (const auto& w : words)
            shown += "[" + w + "] ";
        SCOPED_TRACE(shown);
        const auto result = parse(words);
        ASSERT_TRUE(std::holds_alternative<OptionError>(result));
        const std::string& message = std::get<OptionError>(result).message;
        EXPECT_NE(message.find(expected), std::string::npos) << message;
        // The last case has a line break inside its value, so a message that quoted it raw would
        // fail here.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_LT(message.size(), 200u) << message;
    }
}

// Whether `text` is valid UTF-8 of printable characters only: no C0 or C1 control, no DEL, no
// line separator, direction override or invisible character.
bool printable_line(std::string_view text) {
    // The loop head does not advance i; each branch steps over the whole character it has
    // accepted, one byte for ASCII and `length` bytes otherwise.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (lead < 32 || lead == 127) return false;
            ++i;
            continue;
        }
        // The lead byte gives the length of the sequence. Bytes 0x80 to 0xBF only continue a
        // character, and 0xC0 and 0xC1 could only begin an overlong form of ASCII, so all of these
        // get 0 and are refused.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        // Checked before any following byte is read: a sequence cut short by the end of the text,
        // as in \xe2\x82, would otherwise be read past its end.
        if (length == 0 || i + length > text.size()) return false;
        // The shift leaves the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for
        // three and 0x07 for four. For \xc3\xa9 that is 3, and the loop makes it 3 * 64 + 0x29 =
        // 0xE9.
        char32_t code = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Works on the decoded character, as these have harmless-looking bytes: \xc2\x9b is the
        // control 0x9B, and \xe2\x80\xae is 0x202E, which reverses the direction of the text.
        if (code <= 0x9F || (code >= 0x200B && code <= 0x200F) ||
            (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x206F) ||
            code == 0xFEFF)
            return false;
        i += length;
    }
    return true;
}

// Values from outside: whatever bytes come, the answer is a value or one printable line.
TEST(HostOptions, GarbageNeverGetsPastTheParser) {
    // A fixed start gives the same values on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    // A linear congruential generator; unsigned overflow wraps by definition. The low bits of such
    // a generator repeat after a short cycle, so only the upper sixteen are handed out. The comma
    // makes the shifted value the result, not the new seed.
    const auto next = [&seed] { return seed = seed * 1'103'515'245u + 12'345u, seed >> 16; };
    const std::vector<std::string> names = {"--clock",      "--keys",   "--shot",
                                            "--max-frames", "--scale",  "--machine-speed",
                                            "--record",     "--adapter"};
    for (int round = 0; round < 2'000; ++round) {
        std::string value;
        // From 0 to 23 bytes, so empty values are tried as well.
        const std::size_t length = next() % 24;
        for (std::size_t i = 0; i < length; ++i)
            value += static_cast<char>(next() % 256);
        const std::string& name = names[next() % names.size()];
        // The word after the value shows where the parser stopped: if the value is taken, "tail"
        // must be all that is left. A value that looks like an option or like -- is still this
        // option's value.
        const auto result = parse({name, value, "tail"});
        if (const auto* error = std::get_if<OptionError>(&result)) {
            ASSERT_TRUE(printable_line(error->message)) << name << ": " << error->message;
        } else {
            // Help and version are not allowed here either, since no value may be acted on as an
            // option.
            ASSERT_TRUE(std::holds_alternative<Options>(result));
            EXPECT_EQ(std::get<Options>(result).command_tail, "tail");
        }
    }
}

TEST(HostOptions, NamesInMessagesShowEveryByteATerminalCouldActOnAsAnEscape) {
    // Some names are split into two literals because a hex escape takes in every hex digit after
    // it: \x9b followed directly by 2J would be read as \x9b2. The name with a zero byte is given
    // its length for a like reason, as it would otherwise end at that byte. A backslash is doubled
    // so that a name with a real backslash and n differs from one with a line break.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain-name.gif", "plain-name.gif"},
        {"two\nlines.gif", "two\\nlines.gif"},
        {"tab\there\r.png", "tab\\there\\r.png"},
        {"\x1b[31mred.gif", "\\x1b[31mred.gif"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f.txt", "del\\x7f.txt"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe5\x9b\xbe.png", "caf\xc3\xa9 \xe5\x9b\xbe.png"},  // café 图: kept
        {"\xc2\x9b"
         "2J.gif",
         "\\xc2\\x9b"
         "2J.gif"},  // C1 CSI
        {"\xe2\x80\xae"
         "fig.txt",
         "\\xe2\\x80\\xae"
         "fig.txt"},  // right-to-left
        {"\xe2\x80\xa8"
         "x",
         "\\xe2\\x80\\xa8"
         "x"},                       // line separator
        {"\xff\xfe", "\\xff\\xfe"},  // not UTF-8
        {"\xc0\xaf", "\\xc0\\xaf"},  // overlong '/'
        {"\xe2\x82", "\\xe2\\x82"},  // cut short
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(shown_name(name), shown);
        // The second check does not depend on the expected text: whatever was escaped, the result
        // must pass the same rule the parser's messages are held to.
        EXPECT_TRUE(printable_line(shown_name(name))) << shown_name(name);
    }
}

TEST(HostOptions, ClockTextRoundTrips) {
    // The parentheses around the braces are for the macro, which would take the commas between the
    // numbers as separating its own arguments.
    EXPECT_EQ(parse_clock("07:05:03.01"), (pc::TimeOfDay{7, 5, 3, 1}));
    EXPECT_EQ(parse_clock("23:59:59.99"), (pc::TimeOfDay{23, 59, 59, 99}));
    // Each field is exactly two digits, so 7 for 07 and 1 for 01 are refused, as are other
    // separators and a space at either end. Hours stop at 23 and seconds at 59.
    for (const char* bad : {"", "7:05:03.01", "07:05:03.1", "07-05-03.01", "07:05:03.01 ",
                            "24:00:00.00", "00:00:60.00", " 7:05:03.01"})
        EXPECT_FALSE(parse_clock(bad).has_value()) << bad;
}

}  // namespace
}  // namespace velvetreel::host
