// What the real program writes and says when things fail: outputs whole or not at all, every
// quitting signal a clean end, outputs that are not files refused, closed descriptors, memory
// running out, standard output that cannot be written, names shown escaped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/capture/recorder.hpp"
#include "support/child_run.hpp"
#include "support/files.hpp"
#include "support/headless_run.hpp"
#include "support/picture_files.hpp"

namespace velvetreel::testing {
namespace {

using namespace std::chrono_literals;

bool waits_for(const std::filesystem::path& file, std::chrono::milliseconds longest) {
    const auto until = std::chrono::steady_clock::now() + longest;
    while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    return std::filesystem::exists(file);
}

int lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

const std::string users_own = "the user's own file, not to be lost\n";

// --- A run that cannot start writes nothing -------------------------------------------------

TEST(Outputs, ARunThatCannotStartLeavesTheFilesThereAsTheyWere) {
    const auto dir = fresh_directory("no-start");
    for (const char* name : {"keep.gif", "keep.txt"})
        write_file(dir / name, users_own);
    // No display: the window cannot open, after the options were taken.
    ChildSetup setup;
    setup.args = with_project_data({"--record", "keep.gif", "--shot", "5=keep.txt"});
    setup.directory = dir;
    setup.unset_variables = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    const auto result = run_child(setup);
    EXPECT_EQ(result.exit_status, 2) << result.err;
    for (const char* name : {"keep.gif", "keep.txt"})
        EXPECT_EQ(file_bytes(dir / name), users_own) << name;
    EXPECT_TRUE(leftover_temporary_files(dir).empty());
}

// --- Full disk and ulimit -f ------------------------------------------------------------------

struct WriteCase {
    const char* name;
    std::vector<std::string> args;  // OUT stands for the output's path
    const char* output;
    std::size_t free_bytes;  // room left on the full disk
};

std::string case_name(const ::testing::TestParamInfo<WriteCase>& info) {
    return info.param.name;
}

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<WriteCase> write_cases = {
    // A text shot (64 KB), a PNG shot (3 KB, so on the disk with no room at all), a GIF and a
    // movie of 60 frames (hundreds of KB).
    {"text_shot", {"--shot", "60=OUT"}, "shot.txt", 8192},
    {"png_shot", {"--shot", "60=OUT"}, "shot.png", 0},
    {"gif", {"--record", "OUT"}, "run.gif", 8192},
    {"movie", {"--record", "OUT"}, "run.mp4", 8192},
};

std::vector<std::string> write_case_args(const WriteCase& c, const std::filesystem::path& out) {
    std::vector<std::string> args =
        with_project_data({"--headless", "--keys", "wait:Enter", "--max-frames", "60"});
    for (const auto& a : c.args)
        args.push_back(a == "OUT" ? out.string() : a.starts_with("60=") ? "60=" + out.string() : a);
    return args;
}

// Exit 2, the reason with the file's name, the user's file as it was, nothing else left.
void expect_nothing_half_written(const ChildResult& result, const std::filesystem::path& dir,
                                 const std::filesystem::path& out, const std::string& reason) {
    EXPECT_EQ(result.signal, 0) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_NE(result.err.find(out.string()), std::string::npos) << result.err;
    if (out.extension() != ".mp4") {  // ffmpeg says why in its own words
        EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
    }
    EXPECT_EQ(file_bytes(out), users_own);
    EXPECT_TRUE(leftover_temporary_files(dir).empty());
}

class FileSizeLimit : public ::testing::TestWithParam<WriteCase> {};

TEST_P(FileSizeLimit, AShortWriteIsNamedAndLeavesNoPartialFile) {
    const WriteCase& c = GetParam();
    if (std::string(c.output).ends_with(".mp4") && !host::find_on_path("ffmpeg"))
        GTEST_SKIP() << "no ffmpeg on PATH";
    const auto dir = fresh_directory(std::string("fsize-") + c.name);
    const auto out = dir / c.output;
    write_file(out, users_own);
    ChildSetup setup;
    setup.args = write_case_args(c, out);
    setup.file_size_limit = 1024;  // SIGXFSZ, unless ignored, would kill the run
    expect_nothing_half_written(run_child(setup), dir, out, "File too large");
}

INSTANTIATE_TEST_SUITE_P(Outputs, FileSizeLimit, ::testing::ValuesIn(write_cases), case_name);

// A tmpfs of 64 KB mounted for the test (as root; skipped where mounting is not allowed),
// filled but for the case's room.
class FullDisk : public ::testing::TestWithParam<WriteCase> {
  protected:
    void SetUp() override {
        dir_ = fresh_directory(std::string("full-disk-") + GetParam().name);
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                         << "); the ulimit -f cases still run";
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    // Fills the disk with pages of filler, then frees `bytes` of them.
    void leave_free(std::size_t bytes) {
        const std::string page(4096, 'f');
        std::vector<std::filesystem::path> fillers;
        for (int i = 0;; ++i) {
            const auto filler = dir_ / ("filler-" + std::to_string(i));
            std::ofstream stream(filler, std::ios::binary);
            stream << page;
            stream.close();
            fillers.push_back(filler);
            if (!stream || std::filesystem::file_size(filler) < page.size()) break;
        }
        std::filesystem::remove(fillers.back());
        fillers.pop_back();
        for (std::size_t freed = 0; freed < bytes && !fillers.empty(); freed += page.size()) {
            std::filesystem::remove(fillers.back());
            fillers.pop_back();
        }
    }
    std::filesystem::path dir_;
    bool mounted_ = false;
};

TEST_P(FullDisk, AShortWriteIsNamedAndLeavesNoPartialFile) {
    const WriteCase& c = GetParam();
    if (std::string(c.output).ends_with(".mp4") && !host::find_on_path("ffmpeg"))
        GTEST_SKIP() << "no ffmpeg on PATH";
    const auto out = dir_ / c.output;
    write_file(out, users_own);
    leave_free(c.free_bytes);
    ChildSetup setup;
    setup.args = write_case_args(c, out);
    expect_nothing_half_written(run_child(setup), dir_, out, "No space left on device");
}

INSTANTIATE_TEST_SUITE_P(Outputs, FullDisk, ::testing::ValuesIn(write_cases), case_name);

// --- Outputs that are not files ---------------------------------------------------------------

TEST(Outputs, ThatAreNotRegularFilesAreRefusedBeforeTheRun) {
    const auto dir = fresh_directory("not-files");
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo.gif").c_str(), 0600), 0);
    // A link to a device: one made here (a null device's numbers) where root may make one, so
    // that a program that wrote through the link and replaced the device would not replace
    // the system's own /dev/null.
    const bool own_device = ::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    std::filesystem::create_symlink(own_device ? dir / "null" : "/dev/null", dir / "null.png");
    std::filesystem::create_directory(dir / "folder.txt");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--shot", "5=" + (dir / "fifo.txt").string()}, "is a FIFO"},
        {{"--record", (dir / "fifo.gif").string()}, "is a FIFO"},
        {{"--shot", "5=" + (dir / "null.png").string()}, "is a device"},
        {{"--shot", "5=" + (dir / "folder.txt").string()}, "is a directory"},
    };
    for (const auto& [args, why] : cases) {
        ChildSetup setup;
        setup.args = with_project_data({"--headless", "--keys", "wait:Enter", "--max-frames", "5",
                                        "--shot", "1=" + (dir / "ran.txt").string()});
        setup.args.insert(setup.args.end(), args.begin(), args.end());
        // Nobody reads the FIFOs: a run that opened one would block for ever.
        const auto result = run_child(setup, 10s);
        EXPECT_FALSE(result.timed_out) << args[1];
        EXPECT_EQ(result.exit_status, 2) << args[1];
        EXPECT_NE(result.err.find(why), std::string::npos) << result.err;
        EXPECT_EQ(lines(result.err), 1) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "ran.txt")) << "the run began";
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "null.png"));
}

// --- Signals ----------------------------------------------------------------------------------

class QuitSignal : public ::testing::TestWithParam<int> {};

std::string signal_name(const ::testing::TestParamInfo<int>& info) {
    return sigabbrev_np(info.param);
}

// Each ends the show through the quick exit with status 0, the recording whole; the keys of
// the script it stopped before do not count against it.
TEST_P(QuitSignal, EndsTheShowWithEveryOutputWhole) {
    const int signal_number = GetParam();
    const auto dir = fresh_directory(std::string("signal-") + sigabbrev_np(signal_number));
    ChildSetup setup;
    setup.args = with_project_data(
        {"--headless", "--keys", "wait:Enter 100000000:Z", "--max-frames", "1000000000", "--record",
         (dir / "run.gif").string(), "--shot", "50=" + (dir / "started.txt").string(), "--shot",
         "exit=" + (dir / "exit.txt").string()});
    RunningChild child(setup);
    ASSERT_TRUE(waits_for(dir / "started.txt", 10s)) << "the show never began";
    child.send(signal_number);
    const auto result = child.wait(10s);
    ASSERT_FALSE(result.timed_out) << "still running 10 s after the signal";
    EXPECT_EQ(result.signal, 0) << "killed by it";
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(blank_text_screen(read_text_shot(dir / "exit.txt")));
    const auto gif = read_gif(dir / "run.gif");  // throws on a file without its trailer
    EXPECT_GE(gif.frames.size(), 3u);
    EXPECT_TRUE(leftover_temporary_files(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGPIPE),
                         signal_name);

// Ctrl+C reaches the terminal's whole foreground group: ffmpeg, in a group of its own, goes on
// to finish the movie the program ends.
TEST(Signals, CtrlCToTheWholeGroupStillFinishesAMovie) {
    if (!host::find_on_path("ffmpeg") || !host::find_on_path("ffprobe"))
        GTEST_SKIP() << "no ffmpeg and ffprobe on PATH";
    const auto dir = fresh_directory("signal-movie");
    ChildSetup setup;
    setup.args = with_project_data({"--headless", "--keys", "wait:Enter", "--max-frames",
                                    "1000000000", "--record", (dir / "run.mp4").string(), "--shot",
                                    "50=" + (dir / "started.txt").string()});
    setup.own_process_group = true;
    RunningChild child(setup);
    ASSERT_TRUE(waits_for(dir / "started.txt", 10s));
    child.send(SIGINT, true);
    const auto result = child.wait(30s);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    ChildSetup probe;
    probe.args = {
        "-v",  "error",   "-count_packets",          "-show_entries", "stream=nb_read_packets",
        "-of", "csv=p=0", (dir / "run.mp4").string()};
    const auto packets = RunningChild(probe, host::find_on_path("ffprobe")->string()).wait();
    EXPECT_EQ(packets.exit_status, 0) << packets.err;
    EXPECT_GT(std::atoi(packets.out.c_str()), 1) << packets.out;
}

// A write that blocks (standard output a full pipe nobody reads) ends at a signal, and the
// recording, put in place before the summary is written, is whole.
TEST(Signals, ASignalEndsAWriteThatBlocks) {
    const auto dir = fresh_directory("blocked-write");
    ChildSetup setup;
    setup.args = with_project_data({"--headless", "--keys", "wait:Enter", "--max-frames", "30",
                                    "--record", (dir / "run.gif").string()});
    setup.unread_standard_output = true;
    RunningChild child(setup);
    ASSERT_TRUE(waits_for(dir / "run.gif", 10s));
    for (int tries = 0; tries < 200 && !child.sleeping(); ++tries)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(100ms);
    child.send(SIGTERM);
    const auto result = child.wait(10s);
    ASSERT_FALSE(result.timed_out) << "the write still blocks";
    EXPECT_EQ(result.exit_status, 2) << "the summary was not written";
    EXPECT_NE(result.err.find("cannot write to standard output"), std::string::npos) << result.err;
    EXPECT_GE(read_gif(dir / "run.gif").frames.size(), 2u);
}

// --- Standard descriptors ----------------------------------------------------------------------

class ClosedDescriptor : public ::testing::TestWithParam<int> {};

// With a descriptor closed, the recording opened later must not take its place: the plane
// file's error (the current directory's plane files are too short) goes nowhere near it.
TEST_P(ClosedDescriptor, IsOpenedOnDevNullSoNoOutputTakesItsPlace) {
    const int fd = GetParam();
    const auto dir = fresh_directory("closed-" + std::to_string(fd));
    for (const char* plane : {"TAMVOREL.BLU", "TAMVOREL.GRN", "TAMVOREL.RED", "TAMVOREL.INT"})
        write_file(dir / plane, "short");
    ChildSetup setup;
    setup.args = {"--headless", "--keys", "wait:Enter wait:x", "--record",
                  "run.gif",    "--shot", "exit=exit.txt"};
    setup.directory = dir;
    setup.closed_descriptors = {fd};
    const auto result = run_child(setup);
    EXPECT_EQ(result.exit_status, 1) << "the plane files cannot be read";
    const std::string gif = file_bytes(dir / "run.gif");
    EXPECT_EQ(gif.find("velvetreel"), std::string::npos) << "a message went into the recording";
    EXPECT_EQ(gif.find("TAMVOREL"), std::string::npos);
    EXPECT_GE(read_gif(dir / "run.gif").frames.size(), 2u);
    EXPECT_EQ(read_text_shot(dir / "exit.txt").rows.size(), 25u);
}

INSTANTIATE_TEST_SUITE_P(StandardDescriptors, ClosedDescriptor, ::testing::Values(0, 1, 2));

// --- Memory -------------------------------------------------------------------------------------

// Address space limits from where the program can just be loaded up to where a recorded run
// fits: every run either ends well with a whole recording, or says in one line that memory ran
// out and leaves no file; none is killed by an uncaught exception.
TEST(Memory, RunningOutSaysSoInOneLineAndLeavesNoFile) {
    if (address_sanitizer) GTEST_SKIP() << "the address sanitizer reserves terabytes";
    const auto dir = fresh_directory("out-of-memory");
    const auto gif = dir / "run.gif";
    int out_of_memory = 0, whole = 0, succeeded_in_a_row = 0;
    for (rlim_t limit = 8 << 20; limit < (512u << 20) && succeeded_in_a_row < 8;
         limit += 256 << 10) {
        ChildSetup setup;
        setup.args = with_project_data({"--headless", "--keys", "wait:Enter", "--max-frames", "300",
                                        "--record", gif.string()});
        setup.address_space_limit = limit;
        const auto result = run_child(setup);
        SCOPED_TRACE("limit " + std::to_string(limit >> 10) + " KB: " + result.err);
        EXPECT_TRUE(leftover_temporary_files(dir).empty());
        if (result.exit_status == 127) continue;  // the loader could not map a library
        // So little is left that the language's runtime cannot make the exception at all:
        // this dies before anything is created.
        if (result.signal == SIGABRT &&
            result.err.find("terminate called without an active exception") != std::string::npos) {
            EXPECT_FALSE(std::filesystem::exists(gif));
            continue;
        }
        EXPECT_EQ(result.signal, 0);
        if (result.exit_status == 2) {
            EXPECT_EQ(result.err, "velvetreel: out of memory\n");
            EXPECT_FALSE(std::filesystem::exists(gif));
            ++out_of_memory;
            succeeded_in_a_row = 0;
        } else {
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_GE(read_gif(gif).frames.size(), 2u);
            std::filesystem::remove(gif);
            ++whole;
            ++succeeded_in_a_row;
        }
    }
    EXPECT_GT(out_of_memory, 0) << "no limit ran out of memory: the case was not tested";
    EXPECT_GT(whole, 0);
}

// --- Standard output -----------------------------------------------------------------------------

TEST(StandardOutput, AWriteErrorIsSaidAndExits2) {
    const auto dir = fresh_directory("stdout-full");
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},
        {"--version"},
        with_project_data({"--headless", "--keys", "wait:Enter", "--max-frames", "5", "--record",
                           (dir / "run.gif").string()}),
    };
    for (const auto& args : cases) {
        ChildSetup setup;
        setup.args = args;
        setup.standard_output = "/dev/full";
        const auto result = run_child(setup);
        EXPECT_EQ(result.exit_status, 2) << args[0];
        EXPECT_EQ(result.err,
                  "velvetreel: cannot write to standard output: No space left on device\n");
    }
    EXPECT_GE(read_gif(dir / "run.gif").frames.size(), 2u) << "the recording is kept";
}

TEST(StandardOutput, AClosedPipeLosesNoRecording) {
    const auto dir = fresh_directory("stdout-broken");
    ChildSetup setup;
    setup.args = with_project_data({"--headless", "--keys", "wait:Enter", "--max-frames", "5",
                                    "--record", (dir / "run.gif").string()});
    setup.standard_output = dir / "pipe";
    ASSERT_EQ(::mkfifo(setup.standard_output->c_str(), 0600), 0);
    // The reading end opened and closed again before the first write.
    std::thread reader([&] {
        const int fd = ::open(setup.standard_output->c_str(), O_RDONLY);
        if (fd >= 0) ::close(fd);
    });
    const auto result = run_child(setup);
    reader.join();
    EXPECT_EQ(result.signal, 0) << "killed by SIGPIPE";
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find("cannot write to standard output: Broken pipe"), std::string::npos)
        << result.err;
    EXPECT_GE(read_gif(dir / "run.gif").frames.size(), 2u);
}

// --- What the messages say -----------------------------------------------------------------------

TEST(Messages, FileNamesAreShownWithControlBytesEscaped) {
    const auto dir = fresh_directory("escaped-names");
    const std::string odd = "odd\x1b[31m\nname";
    const auto result = run_headless(with_project_data(
        {"--keys", "wait:Enter", "--max-frames", "5", "--shot",
         "9=" + (dir / (odd + ".txt")).string(), "--record", (dir / (odd + ".gif")).string()}));
    EXPECT_EQ(result.exit_status, 2) << "the shot of frame 9 never came";
    for (const std::string* text : {&result.out, &result.err}) {
        EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
        EXPECT_NE(text->find("odd\\x1b[31m\\nname"), std::string::npos) << *text;
        EXPECT_EQ(lines(*text), 1) << *text;
    }
}

TEST(Messages, ARecordingThatEndsAtTheNoticeSaysSo) {
    const auto dir = fresh_directory("notice-only");
    const auto result = run_headless(with_project_data({"--record", (dir / "r.gif").string()}));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_NE(result.err.find("holds only the notice"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("wait:Enter"), std::string::npos) << result.err;
    const auto with_keys = run_headless(with_project_data(
        {"--keys", "wait:Enter", "--max-frames", "3", "--record", (dir / "s.gif").string()}));
    EXPECT_EQ(with_keys.err, "") << "a recording of the show says nothing of the kind";
}

// A headless run ends at a wait for a key the script has no key for: a shot it never reached
// says so, with where the run stopped and what to add; a run that ends for another reason does
// not blame the script.
TEST(Messages, AShotNeverReachedAtAWaitSaysTheScriptHadNoKeyForIt) {
    const auto dir = fresh_directory("out-of-keys");
    const std::string shot = (dir / "x.png").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_status;
        std::string err;
    };
    const std::string not_written = "velvetreel: shot 100=" + shot + " not written: ";
    const std::vector<Case> cases = {
        {"no keys at all",
         {"--shot", "100=" + shot},
         2,
         not_written + "the run ended before frame 100 ended\n" +
             "velvetreel: the run ended at the notice, which waits for a key, and the key script "
             "had none for it (begin --keys with wait:Enter)\n"},
        {"the help box waits in the show",
         {"--keys", "wait:Enter 20:?", "--shot", "100=" + shot},
         2,
         not_written + "the run ended before frame 100 ended\n" +
             "velvetreel: the run ended in frame 21, where the program waits for a key, and the "
             "key script had none left for it (add a wait item such as wait:Enter to --keys)\n"},
        {"the frame limit comes first",
         {"--keys", "wait:Enter", "--max-frames", "50", "--shot", "100=" + shot},
         2,
         not_written + "the run ended before frame 100 ended\n"},
        {"the notice's shot, taken", {"--shot", "wait1=" + shot}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(shot);
        const auto result = run_headless(with_project_data(c.args));
        EXPECT_EQ(result.exit_status, c.exit_status);
        EXPECT_EQ(result.err, c.err);
    }
}

}  // namespace
}  // namespace velvetreel::testing
