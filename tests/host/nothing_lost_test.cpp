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

#include "host/system/output_file.hpp"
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
        // The address sanitizer reserves terabytes: under it, the time limit alone.
        if (!address_sanitizer) setup.address_space_limit = rlim_t{1} << 30;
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
            {"capture folder",
             {"--capture-dir", loop},
             "--capture-dir: " + loop + " cannot be read (" + why + ")"},
            {"data folder", {"--data", loop}, "--data: " + loop + " cannot be read (" + why + ")"},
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

// --- Outputs checked before the run
// ----------------------------------------------------------------

// The session file is an output like any other: what cannot be written is refused before the
// run plays, not said after it. The device is made here (a null device's numbers), so that a
// program that replaced it would not replace the system's.
TEST(OutputsBeforeTheRun, ASessionFileThatCannotBeWrittenIsRefusedFirst) {
    const auto dir = fresh_directory("save-keys-first");
    ASSERT_EQ(::mkfifo((dir / "fifo.keys").c_str(), 0600), 0);
    const bool device = ::mknod((dir / "null.keys").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    const std::string outputs = "; outputs must be regular files or new names";
    std::vector<Refusal> cases = {
        {"a FIFO",
         {"--save-keys", (dir / "fifo.keys").string()},
         "--save-keys: " + (dir / "fifo.keys").string() + " is a FIFO" + outputs},
        {"a directory",
         {"--save-keys", dir.string()},
         "--save-keys: " + dir.string() + " is a directory" + outputs},
        {"a missing folder",
         {"--save-keys", (dir / "missing" / "s.keys").string()},
         "--save-keys: the directory of " + (dir / "missing" / "s.keys").string() +
             " does not exist"},
    };
    if (device)
        cases.push_back(
            {"a device",
             {"--save-keys", (dir / "null.keys").string()},
             "--save-keys: " + (dir / "null.keys").string() + " is a device" + outputs});
    expect_refused(dir, cases);
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.keys"));
    if (device) {
        EXPECT_TRUE(fs::is_character_file(dir / "null.keys"));
    }

    // A folder the user may not write (root may write anywhere: the run is nobody's).
    fs::create_directory(dir / "read-only");
    fs::permissions(dir / "read-only", fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    // The leak sanitizer cannot run in a process whose users differ.
    if (address_sanitizer) GTEST_SKIP() << "the run as nobody is left to the build without it";
    const Unprivileged as_nobody;
    if (!as_nobody.active()) GTEST_SKIP() << "root could not give up its rights";
    const auto keys = dir / "read-only" / "s.keys";
    ChildSetup setup;
    setup.args = with_project_data(
        {"--headless", "--keys", "wait:Enter", "--max-frames", "1", "--save-keys", keys.string()});
    const auto result = run_child(setup, 10s);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "velvetreel: --save-keys: cannot write " + keys.string() +
                              ": its directory: " + std::strerror(EACCES) + "\n");
}

// No output may be one of the files the run reads, or another output: by any spelling, through
// any link, existing or not. Each is refused before the run, naming both; what the user had is
// left byte for byte.
TEST(OutputsBeforeTheRun, AnOutputNeverNamesAnInputOrAnotherOutput) {
    const auto dir = fresh_directory("outputs-clash");
    const std::string config = "# the user's settings\n";
    const std::string session = "clock 12:00:00.00\nwait:Enter\n";
    write_file(dir / "c.txt", config);
    write_file(dir / "s.txt", session);
    write_file(dir / "k.txt", session);
    fs::create_symlink("c.txt", dir / "link.txt");
    fs::create_hard_link(dir / "k.txt", dir / "hard.txt");
    fs::create_symlink("elsewhere/new.txt", dir / "to-new.txt");
    fs::create_directory(dir / "elsewhere");
    const auto data = dir / "data";
    fs::create_directory(data);
    for (const char* plane : {"TAMVOREL.BLU", "TAMVOREL.GRN", "TAMVOREL.RED", "TAMVOREL.INT"})
        fs::copy_file(project_data_directory() / plane, data / plane);
    const std::string plane = file_bytes(data / "TAMVOREL.BLU");
    const std::string d = dir.string() + "/";
    const std::string another = " (give the output another name)";
    const std::string own = " would write one file (give each output a name of its own)";
    expect_refused(
        dir,
        {
            {"a shot over --config",
             {"--config", d + "c.txt", "--shot", "final=" + d + "c.txt"},
             "--shot final=" + d + "c.txt would write over --config " + d + "c.txt" + another},
            {"a shot over the --replay file",
             {"--replay", d + "s.txt", "--shot", "final=" + d + "./s.txt"},
             "--shot final=" + d + "./s.txt would write over --replay " + d + "s.txt" + another},
            {"a shot over --keys @",
             {"--keys", "@" + d + "k.txt", "--shot", "exit=k.txt"},
             "--shot exit=k.txt would write over --keys @" + d + "k.txt" + another},
            {"the session over --config through a link",
             {"--config", d + "c.txt", "--save-keys", d + "link.txt"},
             "--save-keys " + d + "link.txt would write over --config " + d + "c.txt" + another},
            {"a shot over --keys @ by a hard link",
             {"--keys", "@" + d + "k.txt", "--shot", "final=" + d + "hard.txt"},
             "--shot final=" + d + "hard.txt would write over --keys @" + d + "k.txt" + another},
            {"the session over the --replay file",
             {"--replay", d + "s.txt", "--save-keys", d + "elsewhere/../s.txt"},
             "--save-keys " + d + "elsewhere/../s.txt would write over --replay " + d + "s.txt" +
                 another},
            {"the session over a plane file",
             {"--data", data.string(), "--save-keys", (data / "TAMVOREL.BLU").string()},
             "--save-keys " + (data / "TAMVOREL.BLU").string() +
                 " would write over the plane file " + (data / "TAMVOREL.BLU").string() + another},
            {"the recording and the session",
             {"--record", "x.gif", "--save-keys", d + "x.gif"},
             "--record x.gif and --save-keys " + d + "x.gif" + own},
            {"two shots",
             {"--shot", "1=a.txt", "--shot", "2=./a.txt"},
             "--shot 1=a.txt and --shot 2=./a.txt" + own},
            {"the session and a shot through a link to nothing",
             {"--save-keys", d + "to-new.txt", "--shot", "6=" + d + "elsewhere/new.txt"},
             "--shot 6=" + d + "elsewhere/new.txt and --save-keys " + d + "to-new.txt" + own},
        });
    EXPECT_EQ(file_bytes(dir / "c.txt"), config);
    EXPECT_EQ(file_bytes(dir / "s.txt"), session);
    EXPECT_EQ(file_bytes(dir / "k.txt"), session);
    EXPECT_EQ(file_bytes(data / "TAMVOREL.BLU"), plane);
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    for (const char* never : {"x.gif", "a.txt", "elsewhere/new.txt"})
        EXPECT_FALSE(fs::exists(dir / never)) << never;
}

// A symbolic link to a name not made yet is written through, as a link to a file is: the file
// appears where it points and the link stays.
TEST(OutputsBeforeTheRun, ALinkToNothingIsWrittenThrough) {
    const auto dir = fresh_directory("link-to-nothing");
    fs::create_directory(dir / "elsewhere");
    const std::vector<std::pair<std::string, std::string>> links = {
        {"shot.txt", "elsewhere/shot.txt"},
        {"run.gif", "elsewhere/run.gif"},
        {"run.keys", "elsewhere/run.keys"},
    };
    for (const auto& [link, target] : links)
        fs::create_symlink(target, dir / link);
    ChildSetup setup;
    setup.args =
        with_project_data({"--headless", "--keys", "wait:Enter", "--max-frames", "3", "--shot",
                           "2=" + (dir / "shot.txt").string(), "--record",
                           (dir / "run.gif").string(), "--save-keys", (dir / "run.keys").string()});
    const auto result = run_child(setup, 30s);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    for (const auto& [link, target] : links) {
        SCOPED_TRACE(link);
        EXPECT_TRUE(fs::is_symlink(dir / link)) << "the link was replaced";
        EXPECT_TRUE(fs::is_regular_file(dir / target)) << "nothing written where it points";
    }
    EXPECT_NO_THROW(read_text_shot(dir / "elsewhere" / "shot.txt"));
    EXPECT_TRUE(leftover_temporary_files(dir).empty());
    EXPECT_TRUE(leftover_temporary_files(dir / "elsewhere").empty());
    // A link into a folder that is not there is refused before the run, and stays a link.
    fs::create_symlink("nowhere/shot.txt", dir / "nowhere.txt");
    expect_refused(
        dir, {{"into no folder",
               {"--shot", "2=" + (dir / "nowhere.txt").string()},
               "--shot: the directory of " + (dir / "nowhere.txt").string() + " does not exist"}});
    EXPECT_TRUE(fs::is_symlink(dir / "nowhere.txt"));
}

// --- Captures that never collide ---------------------------------------------------------------

// A numbered capture takes its name when it is put in place: another program's file put there
// since the name was chosen is kept, and the capture takes the next name.
TEST(CaptureNames, ANameTakenMeanwhileIsNeverWrittenOver) {
    const auto dir = fresh_directory("capture-names");
    int next = 1;
    const auto name = [&] { return dir / ("velvetreel-000" + std::to_string(next) + ".png"); };
    host::OutputFile capture(name(), [&] {
        ++next;
        return name();
    });
    capture.write(std::string("this capture"));
    write_file(dir / "velvetreel-0001.png", "another program's capture");
    write_file(dir / "velvetreel-0002.png", "and another's");
    capture.commit();
    EXPECT_EQ(capture.file(), dir / "velvetreel-0003.png");
    EXPECT_EQ(file_bytes(dir / "velvetreel-0001.png"), "another program's capture");
    EXPECT_EQ(file_bytes(dir / "velvetreel-0002.png"), "and another's");
    EXPECT_EQ(file_bytes(dir / "velvetreel-0003.png"), "this capture");
    EXPECT_TRUE(leftover_temporary_files(dir).empty());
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
