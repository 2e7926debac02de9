// Sessions as files: what --save-keys writes, what --replay and --keys @FILE read, and a run
// saved and replayed to the same screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/options/options.hpp"
#include "host/options/session_file.hpp"
#include "support/files.hpp"
#include "support/headless_run.hpp"
#include "support/option_words.hpp"

namespace velvetreel::host {
namespace {

namespace fs = std::filesystem;

TEST(SessionFile, SettingsArgumentAndItemsOverLines) {
    // The text mixes both line ends, a comment, an empty line and leading blanks, none of which
    // may reach the values: the clock's would otherwise end in a carriage return.
    const SessionFile session = parse_session_file(
        "# a comment\n"
        "clock 21:30:00.00\r\n"
        "  machine-speed 2\n"
        "\n"
        "argument 12 extra\n"
        "wait:Enter 30:X\n"
        "t41.07:F1\n");
    // Settings come back in the order of their lines, under the names the command line gives them,
    // with the two dashes the file leaves out.
    const std::vector<std::pair<std::string, std::string>> settings = {{"--clock", "21:30:00.00"},
                                                                       {"--machine-speed", "2"}};
    EXPECT_EQ(session.settings, settings);
    // Everything after the keyword and its blank is one argument, so the blank inside it stays.
    EXPECT_EQ(session.argument, "12 extra");
    // Lines of items are joined by one blank, which makes a single script of them however they
    // were split.
    EXPECT_EQ(session.keys, "wait:Enter 30:X t41.07:F1");
}

TEST(SessionFile, WrittenAndReadBackIsTheSame) {
    SessionFile session;
    session.settings = {{"--clock", "00:00:59.99"}, {"--adapter", "ega"}};
    session.argument = "-3";
    // The comma and the colon are keys here as well as marks: 30:Shift+F1,: holds two keys, the
    // second a colon, and t0.07:, holds the comma itself.
    session.keys = "wait:Enter\n30:Shift+F1,:\nt0.07:,\n";
    const SessionFile back = parse_session_file(session_file_text(session));
    EXPECT_EQ(back.settings, session.settings);
    EXPECT_EQ(back.argument, session.argument);
    // Compared with a script written out, not with session.keys: reading puts blanks where the
    // line ends were.
    EXPECT_EQ(back.keys, "wait:Enter 30:Shift+F1,: t0.07:,");
}

TEST(SessionFile, LinesThatAreNeitherAreRefusedByNumber) {
    for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
             {"clock 12:00:00.00\nspeed 3\n", "line 2"},
             {"\n\nclock\n", "line 3: clock needs a value"},
             {"headless yes\n", "line 1"},
             {"argument \"\\q\"\n", "line 1: argument: a quoted value with an escape"},
             {"argument \"3\\\"\n", "line 1: argument: a quoted value with an escape"}}) {
        try {
            parse_session_file(text);
            // Reached when the text is read without complaint. ADD_FAILURE does not leave the
            // test, so the remaining texts are still tried.
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
        }
    }
}

// A key joins the item before it when both have the same moment, so seven keys make six items
// here: only the two of frame 30 share one.
TEST(KeyLog, KeysOfOneMomentMakeOneItemAndTwoWaitsTwo) {
    KeyLog log;
    log.add({KeyMoment::Kind::wait, 0, 1}, {'\r', pc::scan::enter});
    log.add({KeyMoment::Kind::frame, 30, 0}, pc::character_keystroke('x'));
    log.add({KeyMoment::Kind::frame, 30, 0}, {0, pc::scan::f9});
    // This wait and the next differ in nothing but their number, and that is enough to keep them
    // apart. In one item both keys would be typed at a single wait when replayed.
    log.add({KeyMoment::Kind::wait, 0, 2}, pc::character_keystroke('?'));
    log.add({KeyMoment::Kind::wait, 0, 3}, pc::character_keystroke(','));
    // Times are in hundredths of a second: 4107 is written t41.07, and the 5 below is padded to
    // t0.05. The smaller time coming second also shows that items stay in the order they were
    // added, unsorted.
    log.add({KeyMoment::Kind::time, 4107, 0}, {0, pc::scan::f1});
    log.add({KeyMoment::Kind::time, 5, 0}, pc::character_keystroke(' '));
    EXPECT_EQ(log.items(), 6u);
    EXPECT_EQ(log.script(), "wait:Enter\n30:x,F9\nwait:?\nwait:,\nt41.07:F1\nt0.05:Space\n");
}

TEST(SessionOptions, ReplaySetsTheRunsSettingsAndKeys) {
    const fs::path dir = testing::fresh_directory("replay-options");
    testing::write_file(dir / "s.keys",
                        "clock 21:30:00.00\nmachine-speed 2\nargument 12\nwait:Enter 30:X\n");
    // The file's settings, argument and keys land in the same fields that --clock,
    // --machine-speed, the words after -- and --keys would fill.
    const auto result = parse({"--replay", (dir / "s.keys").string()});
    ASSERT_TRUE(std::holds_alternative<Options>(result));
    const Options& o = std::get<Options>(result);
    EXPECT_EQ(o.clock, (pc::TimeOfDay{21, 30, 0, 0}));
    EXPECT_EQ(o.machine_speed, 2.0);
    EXPECT_EQ(o.command_tail, "12");
    EXPECT_EQ(o.keys, "wait:Enter 30:X");
    // What comes after it, and an argument of the command line's own, win.
    const auto later =
        parse({"--replay", (dir / "s.keys").string(), "--machine-speed", "3", "--", "5"});
    // The speed stands after --replay and replaces the file's 2. The 5 after -- replaces the
    // file's 12 and is not added to it.
    ASSERT_TRUE(std::holds_alternative<Options>(later));
    EXPECT_EQ(std::get<Options>(later).machine_speed, 3.0);
    EXPECT_EQ(std::get<Options>(later).command_tail, "5");
    // --keys @FILE: the keys alone.
    const auto keys = parse({"--keys", "@" + (dir / "s.keys").string()});
    ASSERT_TRUE(std::holds_alternative<Options>(keys));
    EXPECT_EQ(std::get<Options>(keys).keys, "wait:Enter 30:X");
    // The same file has a clock and an argument line, so these two checks show that --keys @FILE
    // passes over both.
    EXPECT_FALSE(std::get<Options>(keys).clock);
    EXPECT_TRUE(std::get<Options>(keys).command_tail.empty());
    // A failed ASSERT returns before this line and leaves the directory where it is.
    fs::remove_all(dir);
}

TEST(SessionOptions, BadFilesAndDoubleKeysAreRefused) {
    const fs::path dir = testing::fresh_directory("replay-refused");
    testing::write_file(dir / "bad-clock.keys", "clock 25:00:00.00\n");
    testing::write_file(dir / "bad-item.keys", "wait:Enter 30:Nope\n");
    testing::write_file(dir / "bad-line.keys", "wait:Enter\nspeed 3\n");
    testing::write_file(dir / "good.keys", "wait:Enter\n");
    const std::string good = (dir / "good.keys").string();
    // Each command line is paired with a piece of its refusal. Faults inside a file are told in
    // terms of the option or the line at fault, and keys given both directly and by a replay are
    // refused in either order.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--replay", (dir / "missing.keys").string()}, "missing.keys does not exist"},
        {{"--replay", (dir / "bad-clock.keys").string()}, "--clock"},
        {{"--replay", (dir / "bad-item.keys").string()}, "unknown key"},
        {{"--replay", (dir / "bad-line.keys").string()}, "line 2"},
        {{"--keys", "@" + (dir / "missing.keys").string()}, "missing.keys does not exist"},
        {{"--keys", "wait:Enter", "--replay", good}, "twice"},
        {{"--replay", good, "--keys", "wait:Enter"}, "twice"},
        {{"--replay", dir.string() + "/"}, "not a file name"},
        {{"--save-keys", ""}, "needs a file name"},
        {{"--save-keys", dir.string() + "/"}, "not a file name"},
    };
    for (const auto& [words, expected] : cases) {
        const auto result = parse(words);
        ASSERT_TRUE(std::holds_alternative<OptionError>(result)) << words.back();
        const std::string& message = std::get<OptionError>(result).message;
        EXPECT_NE(message.find(expected), std::string::npos) << message;
        // A refusal has to stay on one line, also when it passes on the message of the file's
        // reader.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
    fs::remove_all(dir);
}

// A run saved with --save-keys and replayed from the file: the same screens, and the same file
// written again.
TEST(SessionReplay, ASavedRunReplaysToTheSameScreens) {
    const fs::path dir = testing::fresh_directory("replay-run");
    const std::string data = testing::project_data_directory().string();
    // The script has all three kinds of moment, a wait, frames and a time, so the saved file has
    // to carry each of them.
    const auto first = testing::run_headless(
        {"--data", data, "--clock", "07:08:09.10", "--keys", "wait:Enter 20:X 45:z t9.5:Z 90:Esc",
         "--save-keys", (dir / "run.keys").string(), "--shot", "60=" + (dir / "a60.txt").string(),
         "--shot", "final=" + (dir / "a-final.txt").string(), "--", "2"});
    ASSERT_EQ(first.exit_status, 0) << first.err;
    const std::string saved = testing::file_bytes(dir / "run.keys");
    EXPECT_NE(saved.find("clock 07:08:09.10"), std::string::npos) << saved;
    EXPECT_NE(saved.find("argument 2"), std::string::npos) << saved;
    // One line of blanks went in, but the log writes each item on a line of its own, so line ends
    // are looked for here.
    EXPECT_NE(saved.find("\nwait:Enter\n20:X\n45:z\n"), std::string::npos) << saved;
    // Just the start of the time is compared: anything from t9.50 to t9.59 passes, because the key
    // is saved with the moment it was typed and not the one asked for.
    EXPECT_NE(saved.find("\nt9.5"), std::string::npos) << saved;  // the refresh that typed it

    // Apart from the data directory nothing of the first run is repeated: clock, argument and keys
    // have to come out of the file.
    const auto again = testing::run_headless(
        {"--data", data, "--replay", (dir / "run.keys").string(), "--save-keys",
         (dir / "again.keys").string(), "--shot", "60=" + (dir / "b60.txt").string(), "--shot",
         "final=" + (dir / "b-final.txt").string()});
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(testing::file_bytes(dir / "a60.txt"), testing::file_bytes(dir / "b60.txt"));
    EXPECT_EQ(testing::file_bytes(dir / "a-final.txt"), testing::file_bytes(dir / "b-final.txt"));
    // Saving the replay must give the same bytes. A key typed one refresh later would change its
    // time in the file, even if the screens happened to agree.
    EXPECT_EQ(testing::file_bytes(dir / "again.keys"), saved);
    fs::remove_all(dir);
}

// The same run sent as a link: --print-link of the saved file, replayed from the link and from
// its query string alone, to the same screens; a damaged link is refused before anything runs.
TEST(SessionReplay, ASavedRunPrintedAsALinkReplaysToTheSameScreens) {
    const fs::path dir = testing::fresh_directory("replay-link");
    const std::string data = testing::project_data_directory().string();
    // The clock starts two seconds before midnight while the script has a key at t9.5, so the
    // replay is compared across a change of day too.
    const auto first = testing::run_headless(
        {"--data", data, "--clock", "23:59:58.00", "--keys", "wait:Enter 20:X 45:z t9.5:Z 90:Esc",
         "--save-keys", (dir / "run.keys").string(), "--shot",
         "final=" + (dir / "a-final.txt").string(), "--", "2"});
    ASSERT_EQ(first.exit_status, 0) << first.err;

    const auto query = testing::run_headless({"--print-link", (dir / "run.keys").string()});
    ASSERT_EQ(query.exit_status, 0) << query.err;
    ASSERT_TRUE(query.out.starts_with("?run=1.")) << query.out;
    ASSERT_TRUE(query.out.ends_with("\n")) << query.out;
    // The printed line ends in a line end that is no part of the link, and it has to go before the
    // text can serve as an argument.
    const std::string query_string = query.out.substr(0, query.out.size() - 1);
    const auto link = testing::run_headless(
        {"--print-link", (dir / "run.keys").string(), "--site", "https://example.org/vr/"});
    // A site is put in front of the same query and changes nothing in it.
    ASSERT_EQ(link.out, "https://example.org/vr/" + query.out);

    for (const std::string& given : {link.out.substr(0, link.out.size() - 1), query_string}) {
        const auto again = testing::run_headless({"--data", data, "--replay", given, "--save-keys",
                                                  (dir / "again.keys").string(), "--shot",
                                                  "final=" + (dir / "b-final.txt").string()});
        ASSERT_EQ(again.exit_status, 0) << again.err;
        EXPECT_EQ(testing::file_bytes(dir / "a-final.txt"),
                  testing::file_bytes(dir / "b-final.txt"));
        EXPECT_EQ(testing::file_bytes(dir / "again.keys"), testing::file_bytes(dir / "run.keys"));
        // Without this the second pass could compare the picture left by the first and pass
        // without having written its own.
        fs::remove(dir / "b-final.txt");
    }

    std::string damaged = query_string;
    // The middle character becomes A, or B where it was A already, so the link differs in every
    // case. Both letters may stand in a link, so the refusal cannot rest on a foreign character.
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    const auto refused = testing::run_headless(
        {"--data", data, "--replay", damaged, "--shot", "final=" + (dir / "c-final.txt").string()});
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_NE(refused.err.find("velvetreel: --replay: the link is damaged"), std::string::npos)
        << refused.err;
    // The missing picture shows that the refusal came before the run, not after it.
    EXPECT_FALSE(fs::exists(dir / "c-final.txt"));
    fs::remove_all(dir);
}

TEST(SessionReplay, ATimeItemAfterAWaitIsWaitedFor) {
    // Headless a wait passes time until the time item comes due, instead of giving up.
    const fs::path dir = testing::fresh_directory("replay-time-wait");
    // The script has no wait item, just a key at three seconds, so the first wait for a key can
    // end only by time passing. The limit of ten frames ends the run.
    const auto run =
        testing::run_headless({"--data", testing::project_data_directory().string(), "--keys",
                               "t3:Enter", "--shot", "wait1=" + (dir / "notice.txt").string(),
                               "--shot", "10=" + (dir / "ten.txt").string(), "--max-frames", "10"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // The picture of frame 10 is the proof that the run got past its first wait.
    EXPECT_TRUE(fs::exists(dir / "ten.txt")) << run.err;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velvetreel::host
