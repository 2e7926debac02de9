// The configuration file: what it may set, the command line over it, its one-line errors, who
// reads it, and --print-config's file reading back to the same settings.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/launch/command_line.hpp"
#include "host/options/options.hpp"
#include "support/headless_run.hpp"
#include "support/option_words.hpp"

namespace velvetreel::host {
namespace {

using std::filesystem::path;

// Feeds command lines and small configuration files to the option parser and checks the settings,
// or the exact refusal, that come back. The fallback path stands for the user's own file, read
// when no --config is given and the run is not headless. Tests that expect success go through this
// helper, those that expect an error through its counterpart, and both report the wrong outcome as
// a failure. Other tests print settings as a file and parse that again, so writer and reader have
// to agree.
Options parsed(const std::vector<std::string>& words, const std::optional<path>& fallback = {}) {
    auto result = parse(words, fallback);
    if (const auto* error = std::get_if<OptionError>(&result))
        ADD_FAILURE() << "refused: " << error->message;
    return std::holds_alternative<Options>(result) ? std::get<Options>(result) : Options{};
}

// An accepted command line is a failure here; the empty string returned then lets the caller's
// comparison fail as well.
std::string refusal(const std::vector<std::string>& words,
                    const std::optional<path>& fallback = {}) {
    auto result = parse(words, fallback);
    if (const auto* error = std::get_if<OptionError>(&result)) return error->message;
    ADD_FAILURE() << "not refused";
    return "";
}

path write_config(const path& file, const std::string& text) {
    // Binary mode keeps \r\n and the byte-order mark exactly as given. The temporary stream is
    // closed at the end of the statement, so the text is in the file before the parser opens it.
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

class ConfigFile : public ::testing::Test {
  protected:
    path dir = velvetreel::testing::fresh_directory("config");
    // Writing under the same name replaces the earlier text; a test that needs two files at once
    // has to name them.
    path file(const std::string& text, const std::string& name = "velvetreel.conf") {
        return write_config(dir / name, text);
    }
};

TEST_F(ConfigFile, SetsTheWindowSoundAndCaptureOptions) {
    // The lines differ on purpose: a comment, an empty line, spaces outside and none around the
    // equals sign, and a Windows line ending. All of them must parse.
    const auto conf = file(
        "# my settings\n"
        "\n"
        "aspect = off\n"
        "  filter=nearest  \n"
        "integer-scale = on\r\n"
        "scale = 5\n"
        "fullscreen = on\n"
        "vsync = on\n"
        "nosound = on\n"
        "capture-dir = /home/ann/Shots # not a comment\n");
    const Options o = parsed({"--config", conf.string()});
    EXPECT_FALSE(o.aspect);
    EXPECT_EQ(o.filter, Filter::nearest);
    EXPECT_TRUE(o.integer_scale);
    EXPECT_EQ(o.scale, 5);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.vsync);
    EXPECT_FALSE(o.sound);
    EXPECT_EQ(o.capture_dir, path("/home/ann/Shots # not a comment"))
        << "only a line that starts with # is a comment";
}

TEST_F(ConfigFile, TheCommandLineOverridesIt) {
    const auto conf = file("scale = 5\nfullscreen = on\nnosound = on\nfilter = linear\n");
    // --config stands last, yet the options before it win: the command line goes over the file
    // wherever the file is named.
    const Options o =
        parsed({"--scale", "2", "--fullscreen=off", "--nosound=off", "--config", conf.string()});
    EXPECT_EQ(o.scale, 2);
    EXPECT_FALSE(o.fullscreen) << "a flag of the file can be turned off on the command line";
    EXPECT_TRUE(o.sound);
    EXPECT_EQ(o.filter, Filter::linear) << "what the command line leaves alone stays the file's";
    EXPECT_TRUE(parsed({"--fullscreen=on"}).fullscreen);
    EXPECT_EQ(refusal({"--fullscreen=maybe"}), "--fullscreen must be on or off (not \"maybe\")");
    EXPECT_EQ(refusal({"--headless=on"}), "--headless takes no value")
        << "only the file's flags take on|off";
}

TEST_F(ConfigFile, EachFaultIsOneLineNamingTheFileTheLineAndTheKey) {
    struct Case {
        std::string text;
        std::string message;  // after the file's name
    };
    const std::vector<Case> cases = {
        {"scale = 4\nzoom = 2\n", ":2: unknown key \"zoom\" (see velvetreel --help)"},
        {"\n\nscale = 99\n", ":3: scale: --scale must be a whole number from 1 to 16 (not \"99\")"},
        {"vsync = yes\n", ":1: vsync: --vsync must be on or off (not \"yes\")"},
        {"filter = blurry\n",
         ":1: filter: --filter must be nearest|sharp|linear|crt (not \"blurry\")"},
        {"headless = on\n", ":1: headless: only on the command line, as --headless"},
        {"record = show.gif\n", ":1: record: only on the command line, as --record"},
        {"config = other.conf\n", ":1: config: only on the command line, as --config"},
        {"scale 4\n", ":1: not a line KEY = VALUE: \"scale 4\""},
        {"= 4\n", ":1: unknown key \"\" (see velvetreel --help)"},
        {"--scale = 4\n", ":1: unknown key \"--scale\" (see velvetreel --help)"},
        {"capture-dir =\n", ":1: capture-dir: --capture-dir needs a directory"},
    };
    for (const auto& c : cases) {
        const auto conf = file(c.text);
        const std::string message = refusal({"--config", conf.string()});
        EXPECT_EQ(message, conf.string() + c.message) << c.text;
        // A message with a line break would spoil the one-line form.
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
}

TEST_F(ConfigFile, TheRunEndsWithStatus2OnAFault) {
    // Zero lies just below the allowed range of 1 to 16.
    const auto conf = file("scale = 0\n");
    const auto result = velvetreel::testing::run_headless({"--config", conf.string()});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err,
              "velvetreel: " + conf.string() +
                  ":1: scale: --scale must be a whole number from 1 to 16 (not \"0\")\n");
    EXPECT_EQ(result.out, "");
}

TEST_F(ConfigFile, WhichFileIsRead) {
    // The two files and the built-in scale of 3 all differ, so the resulting number tells which
    // source was used.
    const auto fallback = file("scale = 6\n", "default.conf");
    const auto chosen = file("scale = 7\n", "chosen.conf");
    EXPECT_EQ(parsed({}, fallback).scale, 6) << "the window reads the user's file";
    EXPECT_EQ(parsed({"--headless"}, fallback).scale, 3) << "a headless run does not";
    EXPECT_EQ(parsed({"--config", chosen.string()}, fallback).scale, 7);
    EXPECT_EQ(parsed({"--headless", "--config", chosen.string()}, fallback).scale, 7);
    EXPECT_EQ(parsed({}, dir / "none.conf").scale, 3) << "no file of one's own is no fault";
    // A home or a configuration folder that is a file (HOME=/dev/null): the file cannot exist.
    EXPECT_EQ(parsed({}, "/dev/null/.config/velvetreel/velvetreel.conf").scale, 3);
    // Here the fallback is a regular file used as if it were a folder, so nothing can exist below
    // it and the built-in value applies.
    EXPECT_EQ(parsed({}, fallback / "velvetreel" / "velvetreel.conf").scale, 3);
    // One that is there and is no file is the user's to mend.
    EXPECT_EQ(refusal({}, dir),
              "the configuration file " + dir.string() + " is a directory, not a file");
    // A file named with --config must exist, whereas a missing fallback is passed over.
    EXPECT_EQ(refusal({"--config", (dir / "none.conf").string()}),
              "--config: " + (dir / "none.conf").string() + " does not exist");
    EXPECT_EQ(refusal({"--config", dir.string()}),
              "--config: " + dir.string() + " is a directory, not a file");
    // Refused even though both name the same file; unlike scale, this option has no later-value
    // rule.
    EXPECT_EQ(refusal({"--config", chosen.string(), "--config", chosen.string()}),
              "--config is given twice; it may be given once (see --help)");
    EXPECT_EQ(refusal({"--config"}), "--config needs a value (see --help)");
}

// Every setting of the file, written out and read back, is the same setting.
TEST_F(ConfigFile, PrintConfigReadsBackToTheSameSettings) {
    // The folder names are chosen to be hard to write in a KEY = VALUE file. Spaces around a value
    // are normally dropped, so the trailing one has to survive, and quotes, an equals sign and a #
    // must come back as part of the name.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--aspect", "off", "--filter", "linear", "--integer-scale", "--scale", "16",
         "--fullscreen", "--vsync", "--nosound", "--capture-dir", "/srv/pictures"},
        {"--filter", "nearest", "--scale", "1"},
        {"--capture-dir", " leading and trailing spaces "},
        {"--capture-dir", "\"quoted\""},
        {"--capture-dir", "a = b # c"},
    };
    int n = 0;
    for (const auto& args : cases) {
        auto with_print = args;
        with_print.push_back("--print-config");
        const auto printed = parse(with_print);
        ASSERT_TRUE(std::holds_alternative<PrintConfig>(printed));
        const Options& settings = std::get<PrintConfig>(printed).options;
        // Asking for the printout must not itself change any setting.
        EXPECT_EQ(settings, parsed(args)) << "--print-config prints what the run would use";
        const std::string text = config_text(settings);
        // A numbered name for each case keeps the files apart, as read_from records the path.
        const auto conf = file(text, "printed-" + std::to_string(n++) + ".conf");
        const Options back = parsed({"--config", conf.string()});
        Options absolute = settings;  // the capture folder is written out absolute
        if (absolute.capture_dir)
            absolute.capture_dir = std::filesystem::absolute(*absolute.capture_dir);
        // and the run knows the file it read them from.
        absolute.read_from = {{"--config ", conf}};
        EXPECT_EQ(back, absolute) << text;
        // Printing what was read back must give the same text, so repeated round trips change
        // nothing.
        EXPECT_EQ(config_text(back), text);
    }
}

// Files as editors write them: a byte-order mark first, a key set twice. A key twice takes its
// later value, in the file as on the command line.
TEST_F(ConfigFile, AByteOrderMarkIsSkippedAndAKeySetTwiceTakesItsLaterValue) {
    // The three bytes are the UTF-8 byte-order mark. The escape \xBF ends before the s, which is
    // not a hexadecimal digit.
    const auto conf = file("\xEF\xBB\xBFscale = 4\nfilter = crt\nscale = 5\n");
    const Options o = parsed({"--config", conf.string()});
    EXPECT_EQ(o.scale, 5);
    EXPECT_EQ(o.filter, Filter::crt);
    EXPECT_EQ(parsed({"--scale", "4", "--scale", "5"}).scale, 5);
    // Both rules together: the file's 5 loses to the command line, and there the later 3 beats the
    // 2.
    EXPECT_EQ(parsed({"--config", conf.string(), "--scale", "2", "--scale", "3"}).scale, 3);
    // Only at the very start: a mark within the file is no key.
    const auto later = file("scale = 4\n\xEF\xBB\xBFscale = 5\n", "later.conf");
    // Away from the start the mark counts as part of the key, and the message shows its bytes as
    // escapes so that it stays readable.
    EXPECT_EQ(refusal({"--config", later.string()}),
              later.string() + ":2: unknown key \"\\xef\\xbb\\xbfscale\" (see velvetreel --help)");
}

// A relative capture folder is written out whole: the window that reads the file back may start
// anywhere.
TEST_F(ConfigFile, PrintConfigWritesTheCaptureFolderAbsolute) {
    // The .. step must be resolved too: shots/../rel becomes rel below the current directory.
    const std::string text = config_text(parsed({"--capture-dir", "shots/../rel"}));
    const std::string expected =
        "\ncapture-dir = " + (std::filesystem::current_path() / "rel").string() + "\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(ConfigFile, PrintConfigNamesEveryOptionOfTheFileWithItsHelp) {
    const std::string text = config_text(Options{});
    for (const OptionInfo& option : option_table()) {
        // Drops the two leading dashes of the option's name, which gives the key used in the file.
        const std::string key(option.name.substr(2));
        // A setting may be written as a live line or commented out; either form counts as named.
        const bool named = text.find("\n" + key + " = ") != std::string::npos ||
                           text.find("\n# " + key + " = ") != std::string::npos;
        // Checked in both directions: an option that belongs only on the command line must not
        // appear as a key.
        EXPECT_EQ(named, option.in_config_file()) << key;
        if (option.in_config_file()) {
            EXPECT_NE(option.current, nullptr) << key;
            EXPECT_NE(text.find("# " + key + ": "), std::string::npos) << key;
        }
    }
    // The printed help has to be wrapped so that no line is longer than 98 characters.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 98u) << line;
}

TEST_F(ConfigFile, PrintConfigThroughTheCommandLine) {
    const auto conf = file("scale = 4\n");
    const auto result =
        velvetreel::testing::run_headless({"--config", conf.string(), "--print-config"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("\nscale = 4\n"), std::string::npos) << result.out;
    // A setting takes up one line of the file, so a folder name with a line break could not be
    // read back. It is refused with status 2 instead of being written.
    const auto refused =
        velvetreel::testing::run_headless({"--capture-dir", "two\nlines", "--print-config"});
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_NE(refused.err.find("line break"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace velvetreel::host
