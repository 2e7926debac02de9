// The headless runner end to end: shots at every kind of moment, the key script's dead ends,
// the frame limit, determinism, signals, and the options that stop a run before it starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/child_run.hpp"
#include "support/files.hpp"
#include "support/headless_run.hpp"

// Starts the headless runner with one set of options per run and judges it from outside, by its
// exit status, its two output streams and the files it leaves. Tests that need files get a
// directory by name from fresh_directory, hand its paths to the run as shots or recordings, and
// read them back once the run has ended. Runs that must reach the frames of the show wrap their
// options in with_project_data. Status 0 stands for a run that did what was asked; status 2 covers
// refused options, missed shots and keys left untyped.
extern char** environ;

namespace velvetreel::testing {
namespace {

TEST(HeadlessShots, WaitsAndTheExitOfTheDisplayErrorRun) {
    const auto dir = fresh_directory("display-error");
    // Each wait in the script answers one screen: Enter leaves the notice, x leaves the error
    // screen. The shots wait1 and wait2 are numbered by those waits, so they show the two screens
    // before their keys are taken.
    const auto result = run_headless({"--adapter", "cga", "--keys", "wait:Enter wait:x", "--shot",
                                      "wait1=" + (dir / "notice.txt").string(), "--shot",
                                      "wait2=" + (dir / "error.txt").string(), "--shot",
                                      "exit=" + (dir / "exit.txt").string()});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const auto notice = read_text_shot(dir / "notice.txt");
    const auto error = read_text_shot(dir / "error.txt");
    const auto exit = read_text_shot(dir / "exit.txt");
    EXPECT_FALSE(notice.graphics);
    EXPECT_FALSE(blank_text_screen(notice)) << "the notice is on the screen while it waits";
    // The text is centred by 24 spaces and is 34 characters long, so 24 + 34 = 58 is the length
    // compared; what follows it in the row is left out.
    EXPECT_EQ(error.rows[9].substr(0, 58),
              std::string(24, ' ') + "UNRECOVERABLE VIDEO/DISPLAY ERROR!");
    EXPECT_TRUE(blank_text_screen(exit));
}

TEST(HeadlessShots, AFrameShotIsTheGraphicsScreenAtTheEndOfThatFrame) {
    const auto dir = fresh_directory("frame-shot");
    // The shot falls on the very frame where the limit ends the run, so frame 6 has to be captured
    // before the limit takes effect.
    const auto result = run_headless(with_project_data(
        {"--keys", "wait:Enter", "--max-frames", "6", "--shot", "6=" + (dir / "six.txt").string(),
         "--shot", "exit=" + (dir / "exit.txt").string()}));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const auto six = read_text_shot(dir / "six.txt");
    EXPECT_TRUE(six.graphics);
    EXPECT_EQ(six.attributes.size(), 200u);
    EXPECT_TRUE(blank_text_screen(read_text_shot(dir / "exit.txt")))
        << "the frame limit ends through the quick exit";
}

TEST(HeadlessShots, FinalIsTheLastGraphicsScreenBeforeTheTextMode) {
    const auto dir = fresh_directory("final-shot");
    // No frame limit is given here: the run ends through the F1 typed at frame 4. The shot at
    // frame 3 is not read back, but missing it would turn the exit status into 2, so the status
    // check covers it.
    const auto result = run_headless(with_project_data(
        {"--keys", "wait:Enter 4:F1", "--shot", "3=" + (dir / "three.txt").string(), "--shot",
         "final=" + (dir / "final.txt").string(), "--shot",
         "exit=" + (dir / "exit.txt").string()}));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const auto final_shot = read_text_shot(dir / "final.txt");
    EXPECT_TRUE(final_shot.graphics);
    EXPECT_TRUE(blank_text_screen(read_text_shot(dir / "exit.txt")));
}

TEST(HeadlessShots, ATimeShotCatchesTheEndingBetweenFrames) {
    // The ending has no frames and no key waits: a shot by emulated time is the way in.
    const auto dir = fresh_directory("time-shot");
    // One moment lies inside the ending and one far beyond the end of the run, so the same run
    // shows a time shot that is taken and one that is missed.
    const auto smoke = dir / "smoke.txt";
    const auto late = dir / "late.txt";
    const auto result = run_headless(
        with_project_data({"--keys", "wait:Enter 6:Esc", "--shot", "t10=" + smoke.string(),
                           "--shot", "t9999.5=" + late.string()}));
    const auto shot = read_text_shot(smoke);
    // The colours below mean something only for a graphics screen, so the test stops here if the
    // shot is of a text screen.
    ASSERT_TRUE(shot.graphics);
    // The dark-room palette: attribute 3 shows 9, 6 and 7 show 8, 9 to 12 show 1 to 4, ...
    const std::array<int, 16> dark_room = {0, 0, 0, 9, 0, 0, 8, 8, 0, 1, 2, 3, 4, 0, 6, 7};
    for (std::size_t attribute = 0; attribute < dark_room.size(); ++attribute)
        EXPECT_EQ(shot.colours[attribute], dark_room[attribute]) << "attribute " << attribute;
    // The run is over long before 9999.5, so no file may appear, and the message has to give the
    // moment as it was written in the option.
    EXPECT_FALSE(std::filesystem::exists(late));
    EXPECT_NE(result.err.find("shot t9999.5="), std::string::npos) << result.err;
}

TEST(HeadlessShots, AShotWhoseMomentNeverComesIsNamedAndNotWritten) {
    const auto dir = fresh_directory("missing-shot");
    const auto five = dir / "five.txt";
    const auto six = dir / "six.png";
    const auto final_shot = dir / "final.png";
    // With the limit at 5, the shot at frame 5 is just in time and the one at frame 6 is one frame
    // too late.
    const auto result = run_headless(with_project_data(
        {"--keys", "wait:Enter", "--max-frames", "5", "--shot", "5=" + five.string(), "--shot",
         "6=" + six.string(), "--shot", "final=" + final_shot.string()}));
    EXPECT_TRUE(std::filesystem::exists(five));
    EXPECT_FALSE(std::filesystem::exists(six));
    EXPECT_NE(result.err.find("shot 6=" + six.string()), std::string::npos) << result.err;
    // Only a missed shot may be named; a complaint about the one that was written would mislead
    // the user.
    EXPECT_EQ(result.err.find("shot 5="), std::string::npos) << result.err;
    EXPECT_EQ(result.exit_status, 2) << "a capture that was asked for and not written";
}

TEST(HeadlessScript, AFrameItemWhileTheNoticeWaitsEndsTheRunAndSaysWhy) {
    const auto dir = fresh_directory("stuck-script");
    // No frames pass while the notice waits for a key, so frame 40 can't come and Enter would
    // never be typed. The runner has to notice this and end the run itself, still in order, which
    // is why the exit shot is expected.
    const auto result =
        run_headless({"--keys", "40:Enter", "--shot", "exit=" + (dir / "exit.txt").string()});
    EXPECT_EQ(result.exit_status, 2) << "a key asked for was never typed";
    EXPECT_NE(result.err.find("`40:Enter`"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("begin the script with wait:Enter"), std::string::npos) << result.err;
    EXPECT_TRUE(blank_text_screen(read_text_shot(dir / "exit.txt")));
    // One line says it; the end of the run does not say it again.
    EXPECT_EQ(result.err.find("velvetreel:", result.err.find("velvetreel:") + 1), std::string::npos)
        << result.err;
}

TEST(HeadlessScript, ItemsLeftWhenTheRunEndsAreNamed) {
    // The limit of 5 comes before both frame items. The message quotes the first one left, 10:Z,
    // and only counts the rest, here one.
    const auto result =
        run_headless(with_project_data({"--keys", "wait:Enter 10:Z 11:X", "--max-frames", "5"}));
    EXPECT_EQ(result.exit_status, 2) << "keys asked for were never typed";
    EXPECT_NE(result.err.find("`10:Z` and 1 more"), std::string::npos) << result.err;
}

TEST(HeadlessScript, ARunOutOfKeysEndsQuietly) {
    // Running out of script is a normal end, unlike ending with items left over: the one key is
    // typed, so the status is 0 and nothing is said.
    const auto result = run_headless({"--adapter", "mda", "--keys", "wait:Enter"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
}

TEST(HeadlessRun, SameOptionsGiveTheSameScreensByteForByte) {
    const auto first = fresh_directory("determinism-1");
    const auto second = fresh_directory("determinism-2");
    for (const auto& dir : {first, second}) {
        // Both runs differ only in their directory. The shots cover a middle frame as a picture
        // and the last frame as text, and the recording covers the run as a whole.
        const auto result = run_headless(with_project_data(
            {"--keys", "wait:Enter 10:Z 20:X", "--max-frames", "60", "--shot",
             "30=" + (dir / "a.png").string(), "--shot", "60=" + (dir / "b.txt").string(),
             "--record", (dir / "run.gif").string()}));
        ASSERT_EQ(result.exit_status, 0) << result.err;
    }
    for (const char* name : {"a.png", "b.txt", "run.gif"}) {
        const auto bytes = file_bytes(first / name);
        // Two empty files would compare equal, so emptiness is ruled out before the comparison.
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(bytes, file_bytes(second / name)) << name;
    }
}

TEST(HeadlessRun, BadOptionsEndBeforeAnythingRuns) {
    const auto dir = fresh_directory("bad-options");
    // Each case holds one mistake. The first three also ask for an exit shot that could be
    // written, so a missing x.txt shows that the run never got as far as its end.
    const std::vector<std::vector<std::string>> cases = {
        {"--video-memory", "100", "--shot", "exit=" + (dir / "x.txt").string()},
        {"--keys", "wait:Nothing", "--shot", "exit=" + (dir / "x.txt").string()},
        {"--data", (dir / "no-such-dir").string(), "--shot", "exit=" + (dir / "x.txt").string()},
        {"--shot", "exit=" + (dir / "no-such-dir" / "x.txt").string()},
        {"--record", (dir / "no-such-dir" / "x.gif").string()},
    };
    for (const auto& args : cases) {
        const auto result = run_headless(args);
        EXPECT_EQ(result.exit_status, 2) << args[0];
        // Searching backwards from position 0 can match only at the start, so this tests a prefix.
        // With the count of newlines below it asks for exactly one line of error.
        EXPECT_EQ(result.err.rfind("velvetreel: ", 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir / "x.txt")) << args[0];
    }
}

TEST(HeadlessRun, AMovieWithoutFfmpegIsRefusedNamingWhatIsMissing) {
    const char* path = std::getenv("PATH");
    // The value is copied because the pointer from getenv may no longer hold it once setenv has
    // replaced PATH.
    const std::string saved = path ? path : "";
    const auto dir = fresh_directory("no-ffmpeg");
    setenv("PATH", dir.c_str(), 1);
    const auto result = run_headless({"--record", (dir / "show.mp4").string()});
    // PATH is put back before the checks, so that later tests in this process find their programs
    // again whatever the outcome here.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find("ffmpeg"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "show.mp4"));
}

// Words of the command tail the program never reads are named, and the run goes on.
TEST(HeadlessRun, WordsTheProgramWillNotReadAreNamed) {
    const auto dir = fresh_directory("unread-tail");
    const std::string shot = (dir / "neg.png").string();
    struct Case {
        std::vector<std::string> tail;
        std::string said;
    };
    const std::string reads =
        "velvetreel: the program reads its argument from the first two characters of the "
        "command tail, ";
    // The bare -- ends the host options, so -3 is the argument and the --shot after it becomes
    // unread tail. From 123 the first two characters, 12, are taken and 3 is left over. A tail of
    // two characters or none leaves nothing to report.
    const std::vector<Case> cases = {
        {{"--", "-3", "--shot", "10=" + shot},
         reads + "\"-3\"; the rest, \"--shot 10=" + shot +
             "\", is not read (host options go before the program's argument)\n"},
        {{"123"},
         reads + "\"12\"; the rest, \"3\", is not read (a longer speed is read as its first two "
                 "characters)\n"},
        {{"12"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> args = {"--keys", "wait:Enter 20:F1"};
        args.insert(args.end(), c.tail.begin(), c.tail.end());
        const auto result = run_headless(with_project_data(args));
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, c.said);
    }
    // F1 comes at frame 20, so a shot at frame 10 would have been written had its words been taken
    // as an option.
    EXPECT_FALSE(std::filesystem::exists(shot));
}

// --help as a terminal shows it: folded to its width; into a pipe or a file, to 80.
TEST(HeadlessRun, HelpFoldsToTheTerminalItIsShownOn) {
    const auto widest_line = [](const std::string& text) {
        std::size_t widest = 0, start = 0;
        // The condition sets end before the body uses it. For "ab\nabcd\n" the lengths measured
        // are 2 and then 4; text after the last newline is not counted.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            widest = std::max(widest, end - start);
        return widest;
    };
    struct Case {
        std::optional<unsigned short> terminal_columns;
        std::size_t widest_from, widest_to;
    };
    // The lower bounds show that the width is really used: help folded to 80 would pass the upper
    // bound of 96 but not reach 90.
    for (const Case c : {Case{80, 75, 80}, Case{96, 90, 96}, Case{std::nullopt, 75, 80}}) {
        SCOPED_TRACE(c.terminal_columns ? std::to_string(*c.terminal_columns) : "a pipe");
        ChildSetup setup;
        setup.args = {"--help"};
        setup.terminal_columns = c.terminal_columns;
        const auto result = run_child(setup);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_NE(result.out.find("Keys of the show:\n"), std::string::npos);
        EXPECT_GE(widest_line(result.out), c.widest_from);
        EXPECT_LE(widest_line(result.out), c.widest_to);
    }
}

TEST(HeadlessRun, HelpAndVersionGoToStandardOutput) {
    const auto help = run_headless({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("--record"), std::string::npos);
    const auto version = run_headless({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out.rfind("velvetreel ", 0), 0u);
}

}  // namespace
}  // namespace velvetreel::testing
