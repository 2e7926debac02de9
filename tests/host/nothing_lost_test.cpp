// The real program as a hostile user drives it: files it reads are bounded and never waited on,
// every file it cannot open is named with the system's reason, outputs never name an input or
// each other, what it writes reads back as it was, and the user's files stay as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/child_run.hpp"
#include "support/files.hpp"
#include "support/headless_run.hpp"
#include "support/unprivileged.hpp"

namespace velvetreel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A run that must not begin: a shot of its first frame says whether it did.
struct Refusal {
    const char* name;
    std::vector<std::string> args;
    std::string says;  // the whole of standard error
};

// Runs each case headless with a shot of frame 1 into `dir`; each must end at once with status
// 2 and its one line, the shot never taken. A run that waits is ended after ten seconds, and one
// that grows past 1 GB of memory fails.
void expect_refused(const fs::path& dir, const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        ChildSetup setup;
        setup.args = with_project_data(
            {"--headless", "--max-frames", "1", "--shot", "1=" + (dir / "ran.txt").string()});
        setup.args.insert(setup.args.end(), c.args.begin(), c.args.end());
        setup.address_space_limit = rlim_t{1} << 30;
        setup.directory = dir;
        const auto result = run_child(setup, 10s);
        EXPECT_FALSE(result.timed_out) << "still waiting after 10 s";
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.err, "velvetreel: " + c.says + "\n");
        EXPECT_FALSE(fs::exists(dir / "ran.txt")) << "the run began";
    }
}

// --- Files read: regular files only, of a bounded size ---------------------------------------

TEST(FilesRead, KeyScriptsAndSessionsAreRegularFilesOfBoundedSize) {
    const auto dir = fresh_directory("read-bounded");
    ASSERT_EQ(::mkfifo((dir / "fifo.keys").c_str(), 0600), 0);  // nobody writes it
    {
        std::ofstream(dir / "huge.keys").put('x');  // sparse: no disk used
        fs::resize_file(dir / "huge.keys", std::uintmax_t{1} << 30);
    }
    const std::string zero = "/dev/zero", fifo = (dir / "fifo.keys").string(),
                      huge = (dir / "huge.keys").string();
    const std::string too_large = " is larger than any key script or session (16 MB)";
    expect_refused(dir,
                   {
                       {"keys from a device",
                        {"--keys", "@" + zero},
                        "--keys: " + zero + " is a device, not a file"},
                       {"keys from a FIFO",
                        {"--keys", "@" + fifo},
                        "--keys: " + fifo + " is a FIFO, not a file"},
                       {"keys from 1 GB", {"--keys", "@" + huge}, "--keys: " + huge + too_large},
                       {"replay of a device",
                        {"--replay", zero},
                        "--replay: " + zero + " is a device, not a file"},
                       {"replay of a FIFO",
                        {"--replay", fifo},
                        "--replay: " + fifo + " is a FIFO, not a file"},
                       {"replay of 1 GB", {"--replay", huge}, "--replay: " + huge + too_large},
                       {"configuration from a FIFO",
                        {"--config", fifo},
                        "--config: " + fifo + " is a FIFO, not a file"},
                   });
}

// --- Causes named ------------------------------------------------------------------------------

// Every file that cannot be opened is named with the system's own reason: a symbolic link that
// names itself is a loop, not a missing file.
TEST(CausesNamed, ALinkLoopIsNamedAsOne) {
    const auto dir = fresh_directory("causes");
    fs::create_symlink("loop", dir / "loop");
    const std::string loop = (dir / "loop").string(), why = std::strerror(ELOOP);
    expect_refused(
        dir,
        {
            {"keys", {"--keys", "@" + loop}, "--keys: " + loop + " cannot be read (" + why + ")"},
            {"replay", {"--replay", loop}, "--replay: " + loop + " cannot be read (" + why + ")"},
            {"configuration",
             {"--config", loop},
             "--config: " + loop + " cannot be read (" + why + ")"},
        });

    // A plane file: the program's own error screen, status 1.
    const auto data = dir / "data";
    fs::create_directory(data);
    for (const char* plane : {"TAMVOREL.GRN", "TAMVOREL.RED", "TAMVOREL.INT"})
        fs::copy_file(project_data_directory() / plane, data / plane);
    fs::create_symlink("TAMVOREL.BLU", data / "TAMVOREL.BLU");
    ChildSetup setup;
    setup.args = {"--headless", "--data", data.string(), "--keys", "wait:Enter"};
    const auto result = run_child(setup, 30s);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "velvetreel: " + (data / "TAMVOREL.BLU").string() +
                              ": it cannot be read (" + why + "); looked for in: " + data.string() +
                              "\n");
}

// --- Key items out of order ---------------------------------------------------------------------

// An item of a moment already past would be typed with the one before it and its key dropped.
TEST(KeyScriptOrder, ItemsOutOfOrderAreRefusedNamingBoth) {
    const auto dir = fresh_directory("out-of-order");
    write_file(dir / "session.keys", "clock 12:00:00.00\nwait:Enter\n60:X\n30:Z\n");
    const std::string why =
        "key script item 3 \"30:Z\": frame 30 comes before frame 60 of item 2 "
        "\"60:X\"; the items are typed in order";
    expect_refused(dir, {
                            {"--keys", {"--keys", "wait:Enter 60:X 30:Z"}, "--keys: " + why},
                            {"--replay",
                             {"--replay", (dir / "session.keys").string()},
                             "--replay: " + (dir / "session.keys").string() + ": " + why},
                        });
}

// --- Values that round-trip
// ------------------------------------------------------------------------

// The program's argument is written into the session as it was given, whatever bytes it holds:
// a replay of the session, saved again, is the same file, and no byte of the argument became a
// line of its own.
TEST(SessionValues, TheArgumentReadsBackByteForByte) {
    const auto dir = fresh_directory("argument");
    const std::string arguments[] = {"1\nmax-frames 2", "\t3",    " 3 ",
                                     "\"3\"",           "a\\b\r", "\x1b[31m"};
    int n = 0;
    for (const std::string& argument : arguments) {
        SCOPED_TRACE(argument);
        const auto first = dir / ("first-" + std::to_string(n) + ".keys");
        const auto again = dir / ("again-" + std::to_string(n++) + ".keys");
        ChildSetup setup;
        setup.args = with_project_data({"--headless", "--keys", "wait:Enter", "--max-frames", "3",
                                        "--save-keys", first.string(), "--", argument});
        ASSERT_EQ(run_child(setup, 30s).exit_status, 0);
        const std::string saved = file_bytes(first);
        EXPECT_EQ(lines(saved), 6) << saved;
        EXPECT_NE(saved.find("\nmax-frames 3\n"), std::string::npos) << saved;
        setup.args = with_project_data(
            {"--headless", "--replay", first.string(), "--save-keys", again.string()});
        const auto replayed = run_child(setup, 30s);
        EXPECT_EQ(replayed.exit_status, 0) << replayed.err;
        EXPECT_EQ(file_bytes(again), saved);
    }
}

// --- Names written escaped
// ------------------------------------------------------------------------

// A file name's bytes never reach the terminal raw, in any message.
TEST(NamesShown, TheSessionSavedLineEscapesItsName) {
    const auto dir = fresh_directory("session-name");
    const std::string odd = "odd\x1b[31m\nname.keys";
    ChildSetup setup;
    setup.args = with_project_data({"--headless", "--keys", "wait:Enter", "--max-frames", "3",
                                    "--save-keys", (dir / odd).string()});
    const auto result = run_child(setup, 30s);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "velvetreel: session saved: " + dir.string() +
                              "/odd\\x1b[31m\\nname.keys (1 item)\n");
    EXPECT_TRUE(fs::exists(dir / odd)) << "saved under the name given";
}

// --- Standard output closed ----------------------------------------------------------------------

// What the program was asked to print cannot be printed: that is a failure, as on a full disk.
TEST(StandardOutputClosed, IsAFailureNotSilence) {
    for (const char* asked : {"--help", "--version", "--print-config"}) {
        SCOPED_TRACE(asked);
        ChildSetup setup;
        setup.args = {asked};
        setup.closed_descriptors = {1};
        const auto result = run_child(setup, 10s);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.err, "velvetreel: cannot write to standard output: " +
                                  std::string(std::strerror(EBADF)) + "\n");
    }
}

}  // namespace
}  // namespace velvetreel::testing
