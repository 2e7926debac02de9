// Movies through ffmpeg, read back with ffprobe and ffmpeg: only the pictures that differ, at
// their emulated times, 1600 x 1200, tagged Rec. 709, and the sixteen colours as they are.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

#include "host/capture/recorder.hpp"
#include "support/headless_run.hpp"
#include "support/picture_files.hpp"
#include "support/test_host.hpp"

extern char** environ;

namespace velvetreel::testing {
namespace {

// Runs `args` (a program on PATH and its arguments) and returns what it wrote to standard
// output; the exit status goes to `status`.
std::string output_of(const std::vector<std::string>& args, int& status) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buffer[65536];
    for (ssize_t n; spawned == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    status = -1;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid)
        status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// ffprobe's key=value lines for the video stream, and the container's as format.KEY.
std::map<std::string, std::string> stream_facts(const std::filesystem::path& movie) {
    int status = 0;
    const std::string text = output_of(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
         "stream=width,height,pix_fmt,color_space,color_primaries,color_transfer,color_range,"
         "nb_read_packets,duration:format=duration",
         "-of", "default", movie.string()},
        status);
    std::map<std::string, std::string> facts;
    std::string prefix;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line == "[FORMAT]") prefix = "format.";
        if (const auto equals = line.find('='); equals != std::string::npos)
            facts[prefix + line.substr(0, equals)] = line.substr(equals + 1);
    }
    return facts;
}

std::vector<double> frame_times(const std::filesystem::path& movie) {
    int status = 0;
    const std::string text =
        output_of({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                   "packet=pts_time", "-of", "csv=p=0", movie.string()},
                  status);
    std::vector<double> times;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) times.push_back(std::stod(line));
    std::sort(times.begin(), times.end());
    return times;
}

// The movie's frames decoded as ffmpeg decodes them for a player: by the colour description
// the file carries (or, with `matrix`, as if it said that), to 8-bit RGB.
std::vector<std::string> decoded_frames(const std::filesystem::path& movie,
                                        const std::string& matrix = "") {
    int status = 0;
    std::string filter = "format=rgb24";
    if (!matrix.empty()) filter = "scale=in_color_matrix=" + matrix + ":in_range=tv," + filter;
    const std::string raw =
        output_of({"ffmpeg", "-v", "error", "-i", movie.string(), "-fps_mode", "passthrough", "-vf",
                   filter, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                  status);
    std::vector<std::string> frames;
    constexpr std::size_t frame_bytes =
        std::size_t{host::recording_width} * host::recording_height * 3;
    for (std::size_t at = 0; at + frame_bytes <= raw.size(); at += frame_bytes)
        frames.push_back(raw.substr(at, frame_bytes));
    return frames;
}

pc::Rgb pixel(const std::string& frame, int x, int y) {
    const std::size_t at =
        (static_cast<std::size_t>(y) * host::recording_width + static_cast<std::size_t>(x)) * 3;
    return {static_cast<std::uint8_t>(frame[at]), static_cast<std::uint8_t>(frame[at + 1]),
            static_cast<std::uint8_t>(frame[at + 2])};
}

int distance(const pc::Rgb& a, const pc::Rgb& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

class MovieRecording : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (!host::find_on_path("ffmpeg") || !host::find_on_path("ffprobe"))
            GTEST_SKIP() << "no ffmpeg and ffprobe on PATH";
    }
};

// The display-error run: the notice, the error screen, the text screen left behind.
TEST_P(MovieRecording, HoldsOnlyThePicturesThatDifferAtTheirEmulatedTimes) {
    const auto dir = fresh_directory(std::string("movie-times-") + GetParam());
    // A name ffmpeg would otherwise take for an option.
    const auto movie = dir / (std::string("-show.") + GetParam());
    const auto result =
        run_headless({"--adapter", "cga", "--keys", "wait:Enter wait:x", "--record", movie.string(),
                      "--shot", "wait1=" + (dir / "notice.png").string(), "--shot",
                      "wait2=" + (dir / "error.png").string()});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    std::smatch summary;
    ASSERT_TRUE(std::regex_search(result.out, summary,
                                  std::regex(R"(: (\d+) frames, (\d+)\.(\d\d) seconds)")))
        << result.out;
    const int frames = std::stoi(summary[1].str());
    const double seconds = std::stod(summary[2].str()) + std::stod(summary[3].str()) / 100;

    auto facts = stream_facts(movie);
    EXPECT_EQ(facts["width"], "1600");
    EXPECT_EQ(facts["height"], "1200");
    EXPECT_EQ(facts["pix_fmt"], "yuv420p");
    EXPECT_EQ(facts["nb_read_packets"], std::to_string(frames));
    const auto times = frame_times(movie);
    ASSERT_EQ(times.size(), static_cast<std::size_t>(frames));
    ASSERT_GE(frames, 3) << "the notice, the error screen, and the last picture held to the end";
    EXPECT_LT(frames, seconds * 70) << "a picture held is one frame, not one a refresh";
    EXPECT_EQ(times.front(), 0.0);
    EXPECT_NEAR(times.back(), seconds, 1.0 / 70 + 0.01) << "the last picture lasts to the end";

    // Each frame differs from the one before it but the last, the end held; the notice and the
    // error screen are among them, pixel for pixel up to the encoding.
    const auto decoded = decoded_frames(movie);
    ASSERT_EQ(decoded.size(), times.size());
    for (std::size_t i = 1; i + 1 < decoded.size(); ++i)
        EXPECT_NE(decoded[i], decoded[i - 1]) << "frame " << i;
    for (const char* shot : {"notice.png", "error.png"}) {
        const auto png = read_png(dir / shot);
        bool found = false;
        for (const auto& frame : decoded) {
            int worst = 0;
            // The middle of every text cell's first glyph row band: away from the colour edges.
            for (int y = 3; y < 1200; y += 48)
                for (int x = 10; x < 1600; x += 40)
                    worst = std::max(worst,
                                     distance(pixel(frame, x, y),
                                              png.palette[png.at(x * 640 / 1600, y * 400 / 1200)]));
            found = found || worst <= 40;
        }
        EXPECT_TRUE(found) << shot << " is not among the frames";
    }
}

// Sixteen upright bars, one in each colour (attribute k shows colour k), held for a second.
void record_colour_bars(const std::filesystem::path& movie) {
    TestHost host;
    pc::Machine machine{pc::MachineConfig{}, host};
    pc::Video& video = machine.video();
    video.enter_graphics_mode();
    for (int attribute = 0; attribute < 16; ++attribute)
        video.set_palette_entry(attribute, attribute);
    for (int y = 0; y < pc::screen_height; ++y)
        for (int byte = 0; byte < pc::bytes_per_row; ++byte) {
            // 20 pixels a bar: bytes of 8 pixels, a bar's edge inside every fifth byte's middle.
            std::uint8_t planes[4] = {};
            for (int bit = 0; bit < 8; ++bit) {
                const int attribute = (byte * 8 + bit) / 20;
                for (int k = 0; k < 4; ++k)
                    if ((attribute >> k) & 1) planes[k] |= static_cast<std::uint8_t>(0x80 >> bit);
            }
            for (int k = 0; k < 4; ++k)
                video.plane(k)[y * pc::bytes_per_row + byte] = planes[k];
        }
    video.touch_page(0);
    std::string error;
    auto recorder = host::Recorder::start(movie, 0, error);
    ASSERT_TRUE(recorder) << error;
    for (int refresh = 0; refresh < 70; ++refresh) {
        machine.spend(pc::Machine::refresh_period_ns);
        recorder->refresh(machine);
    }
    std::string message;
    ASSERT_TRUE(recorder->finish(machine, message)) << message;
}

TEST_P(MovieRecording, IsTaggedRec709AndDecodesToTheSixteenColours) {
    const auto dir = fresh_directory(std::string("movie-colours-") + GetParam());
    const auto movie = dir / (std::string("bars.") + GetParam());
    record_colour_bars(movie);
    auto facts = stream_facts(movie);
    EXPECT_EQ(facts["color_space"], "bt709");
    EXPECT_EQ(facts["color_primaries"], "bt709");
    EXPECT_EQ(facts["color_transfer"], "bt709");
    EXPECT_EQ(facts["color_range"], "tv");

    const auto frames = decoded_frames(movie);
    ASSERT_FALSE(frames.empty());
    const auto untagged = decoded_frames(movie, "bt601");
    ASSERT_FALSE(untagged.empty());
    int shifted = 0;
    for (int colour = 0; colour < 16; ++colour) {
        // The middle of the bar, 100 pixels wide in the movie.
        const int x = colour * 100 + 50;
        for (const int y : {100, 600, 1100}) {
            const pc::Rgb shown = pixel(frames.front(), x, y);
            const pc::Rgb& wanted = pc::standard_colours[static_cast<std::size_t>(colour)];
            EXPECT_LE(distance(shown, wanted), 3)
                << "colour " << colour << " at " << x << "," << y << " shows " << int{shown.r}
                << "," << int{shown.g} << "," << int{shown.b};
        }
        shifted =
            std::max(shifted, distance(pixel(untagged.front(), x, 600),
                                       pc::standard_colours[static_cast<std::size_t>(colour)]));
    }
    EXPECT_GT(shifted, 3) << "read with the other matrix the colours would shift: the check "
                             "tells the two apart";
}

// A picture held long at the end: a player takes the movie's length from the frames' decoding
// times, which an encoder that reorders frames holds back behind their showing times.
TEST_P(MovieRecording, APictureHeldAtTheEndLastsToTheEnd) {
    const auto dir = fresh_directory(std::string("movie-end-") + GetParam());
    const auto movie = dir / (std::string("held.") + GetParam());
    TestHost host;
    pc::Machine machine{pc::MachineConfig{}, host};
    pc::Video& video = machine.video();
    video.enter_graphics_mode();
    std::string error;
    auto recorder = host::Recorder::start(movie, 0, error);
    ASSERT_TRUE(recorder) << error;
    // Twenty quick changes, then the last picture for five seconds.
    for (int refresh = 1; refresh <= 20 + 5 * 70; ++refresh) {
        machine.spend(pc::Machine::refresh_period_ns);
        if (refresh <= 20) video.set_palette_entry(0, refresh % 16);
        recorder->refresh(machine);
    }
    std::string message;
    ASSERT_TRUE(recorder->finish(machine, message)) << message;
    const double seconds = static_cast<double>(machine.now_ns()) / 1e9;
    auto facts = stream_facts(movie);
    // A WebM's stream has no length of its own; its container's is the one a player shows.
    const std::string duration = facts["duration"].empty() || facts["duration"] == "N/A"
                                     ? facts["format.duration"]
                                     : facts["duration"];
    ASSERT_FALSE(duration.empty());
    EXPECT_NEAR(std::stod(duration), seconds, 0.05) << "the length a player shows";
}

INSTANTIATE_TEST_SUITE_P(Formats, MovieRecording, ::testing::Values("mp4", "webm"));

}  // namespace
}  // namespace velvetreel::testing
