// The whole program through the headless runner: the notice, the display-error screen, the help
// box and the ways out, as the shots show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/notice.hpp"
#include "support/headless_run.hpp"

namespace velvetreel::testing {
namespace {

// Shots are compared as whole 80-column rows, so expected text is filled out with spaces; anything
// longer would be cut to 80.
std::string padded(std::string text) {
    text.resize(80, ' ');
    return text;
}

// Puts the data directory and a set clock time ahead of the caller's own arguments. A test that
// needs another data directory calls run_headless directly.
std::vector<std::string> with_data(std::vector<std::string> args) {
    args.insert(args.begin(),
                {"--data", project_data_directory().string(), "--clock", "21:30:00.00"});
    return args;
}

// A failed ASSERT here returns from this helper only, not from the test that called it, so the
// tests call it as their last step.
void expect_exit_screen(const TextShot& shot) {
    ASSERT_FALSE(shot.graphics);
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(shot.rows[row - 1], padded("")) << "row " << row;
}

TEST(HeadlessNotice, FillsRows1To24AsItsLinesSay) {
    const auto dir = fresh_directory("flow-notice");
    // The shot is taken at the first wait, while the notice is up; the limit of one frame then
    // ends the run soon after Enter.
    const auto result = run_headless(with_data({"--keys", "wait:Enter", "--max-frames", "1",
                                                "--shot", "wait1=" + (dir / "n.txt").string()}));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto shot = read_text_shot(dir / "n.txt");
    ASSERT_FALSE(shot.graphics);
    const std::vector<int> line_on_row = {1, 0,  2,  0,  3,  0,  4,  5, 6,  7, 8,  9, 10,
                                          0, 11, 12, 13, 14, 15, 16, 0, 17, 0, 18, 0};
    for (int row = 1; row <= 25; ++row) {
        const int n = line_on_row[static_cast<std::size_t>(row - 1)];
        EXPECT_EQ(shot.rows[static_cast<std::size_t>(row - 1)],
                  padded(n == 0 ? "" : std::string(flow::notice_line(n))))
            << "row " << row;
    }
}

TEST(HeadlessDisplayError, With128KbShowsTheScreenAndLeavesWithStatus0) {
    const auto dir = fresh_directory("flow-display-error");
    // The first wait is the notice's and the second the error screen's, which x answers.
    const auto result = run_headless(with_data(
        {"--video-memory", "128", "--keys", "wait:Enter wait:x", "--shot",
         "wait2=" + (dir / "e.txt").string(), "--shot", "exit=" + (dir / "x.txt").string()}));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto shot = read_text_shot(dir / "e.txt");
    ASSERT_FALSE(shot.graphics);
    // The shot's rows count from 0, so this is screen row 10. The leading spaces are compared as
    // well.
    EXPECT_EQ(shot.rows[9], padded("                        UNRECOVERABLE VIDEO/DISPLAY ERROR!"));
    EXPECT_EQ(shot.rows[13],
              padded("                      Array (VGA) or better, with  at  least"));
    EXPECT_EQ(shot.rows[16], padded("                         Press any key to return to DOS.."));
    EXPECT_EQ(shot.rows[0], padded(""));  // the notice is gone
    expect_exit_screen(read_text_shot(dir / "x.txt"));
}

TEST(HeadlessHelpBox, LeavesTheTopStripBlackAfterEnter) {
    const auto dir = fresh_directory("flow-help");
    // The ? comes on frame 10, so the shot of frame 9 has the picture before the box. Esc and
    // Enter answer the two waits that follow, and frame 13 is both the last allowed and the second
    // shot.
    const auto result = run_headless(with_data(
        {"--keys", "wait:Enter 10:? wait:Esc wait:Enter", "--max-frames", "13", "--shot",
         "9=" + (dir / "before.txt").string(), "--shot", "13=" + (dir / "after.txt").string()}));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto before = read_text_shot(dir / "before.txt");
    const auto after = read_text_shot(dir / "after.txt");
    bool scene_in_strip = false;
    for (int y = 0; y <= 55; ++y)
        for (int x = 0; x < 320; ++x) {
            // Without a lit pixel beforehand, a black strip afterwards would prove nothing.
            scene_in_strip = scene_in_strip || before.attribute(x, y) != 0;
            ASSERT_EQ(after.attribute(x, y), 0) << x << "," << y;
        }
    EXPECT_TRUE(scene_in_strip);  // the picture right of the sheet was there before
}

TEST(HeadlessHelpBox, F1DuringItsWaitLeavesAfterTheNextKeyWithTheBoxStillShown) {
    const auto dir = fresh_directory("flow-help-f1");
    // Wait 2 is the box's, and its shot shows the box before F1 is taken; the a then answers the
    // wait after it.
    const auto result = run_headless(with_data({"--keys", "wait:Enter 10:? wait:F1 wait:a",
                                                "--shot", "wait2=" + (dir / "up.txt").string(),
                                                "--shot", "final=" + (dir / "final.txt").string(),
                                                "--shot", "exit=" + (dir / "exit.txt").string()}));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto up = read_text_shot(dir / "up.txt");
    const auto final_screen = read_text_shot(dir / "final.txt");
    // Rows 0 to 55 are the top seven text rows of 8 pixels, the strip the box is judged by.
    for (int y = 0; y <= 55; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(final_screen.attribute(x, y), up.attribute(x, y)) << x << "," << y;
    expect_exit_screen(read_text_shot(dir / "exit.txt"));
}

TEST(HeadlessF1, DuringTheShowLeavesAtOnceWithStatus0) {
    const auto dir = fresh_directory("flow-f1");
    // F1 comes on frame 20, so a shot of frame 19 shows that the show ran right up to the key.
    const auto result = run_headless(
        with_data({"--keys", "wait:Enter 20:F1", "--shot", "19=" + (dir / "19.txt").string(),
                   "--shot", "exit=" + (dir / "x.txt").string()}));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "19.txt"));
    expect_exit_screen(read_text_shot(dir / "x.txt"));
}

TEST(HeadlessFileError, AMissingPlaneFileEndsWithStatus1AndSaysWhich) {
    // Three of the four: a --data directory with none is refused before the run. The
    // directory the user named is the only place looked in.
    const auto data = fresh_directory("flow-missing-data");
    // TAMVOREL.BLU is the one left out, and both the message and the screen must name it.
    for (const char* plane : {"TAMVOREL.GRN", "TAMVOREL.RED", "TAMVOREL.INT"})
        std::filesystem::copy_file(project_data_directory() / plane, data / plane);
    const auto dir = fresh_directory("flow-missing");
    // The arguments are given in full, as with_data would bring in the project's complete data
    // directory. Enter answers the notice and x the error screen, whose shot is taken at the
    // second wait.
    const auto result = run_headless({"--data", data.string(), "--keys", "wait:Enter wait:x",
                                      "--shot", "wait2=" + (dir / "f.txt").string()});
    EXPECT_EQ(result.exit_status, 1);
    // The match runs from the program's name to the line's end, so a second directory in the list
    // of places would fail it.
    EXPECT_NE(result.err.find("velvetreel: " + (data / "TAMVOREL.BLU").string() +
                              ": not found; looked for in: " + data.string() + "\n"),
              std::string::npos)
        << result.err;
    const auto shot = read_text_shot(dir / "f.txt");
    // The rows are joined so that the name is found on whichever row it stands, even if it runs
    // over a row's end.
    std::string screen;
    for (const auto& row : shot.rows)
        screen += row;
    EXPECT_NE(screen.find("TAMVOREL.BLU"), std::string::npos);
}

}  // namespace
}  // namespace velvetreel::testing
