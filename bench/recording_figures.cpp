#include "recording_figures.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "bench_support.hpp"
#include "host/capture/recorder.hpp"

extern char** environ;

namespace velvetreel::bench {

namespace {

// The README's recording: notice to title card, singing and playing, a long note, the help
// box, then Esc: 44.8 seconds of emulated time.
const std::vector<std::string> whole_show_keys = {
    "--keys", "wait:Enter 20:X 40:Z 150:? wait:Enter 170:C 330:Esc"};

// The MP4 of the whole show as the recorder made it before it sent only the pictures that
// differ: 1280 x 960, all 3,138 refreshes at 70 a second, 7.6 s of wall time on this machine.
constexpr double mp4_bytes_before = 1'652'851;

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

double file_kb(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : static_cast<double>(size) / 1024;
}

// gifsicle -O3 of `gif` into `out`; false when gifsicle is missing or fails.
bool optimise_with_gifsicle(const std::filesystem::path& gif, const std::filesystem::path& out) {
    const auto gifsicle = host::find_on_path("gifsicle");
    if (!gifsicle) return false;
    std::vector<std::string> args = {gifsicle->string(), "-O3", gif.string(), "-o", out.string()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, gifsicle->c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<FigureSection> recording_figures(bool& failed) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("velvetreel-bench-recording-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto show = joined(show_options(), whole_show_keys);
    std::vector<FigureSection> sections;

    FigureSection gif_section{
        "The whole show recorded, as the README's recording (44.8 s of "
        "emulated time)",
        {}};
    const auto plain = median_child_run(show, 11);
    const auto gif = dir / "show.gif";
    const auto gif_run = median_child_run(joined(show, {"--record", gif.string()}), 5);
    if (plain.exit_status != 0 || gif_run.exit_status != 0) failed = true;
    const double time_ratio = gif_run.wall_seconds / plain.wall_seconds;
    gif_section.rows.push_back({"as a GIF, wall time / the run unrecorded",
                                format("%.1f", time_ratio),
                                format("%.1f ms", gif_run.wall_seconds * 1e3) + " vs " +
                                    format("%.1f ms", plain.wall_seconds * 1e3),
                                "<= 15", gif_run.exit_status == 0, time_ratio <= 15});
    const auto optimised = dir / "show-O3.gif";
    const bool have_gifsicle = gif_run.exit_status == 0 && optimise_with_gifsicle(gif, optimised);
    const double size_ratio = have_gifsicle ? file_kb(gif) / file_kb(optimised) : 0;
    gif_section.rows.push_back({"its size / what gifsicle -O3 makes of it",
                                have_gifsicle ? format("%.3f", size_ratio) : "not measured",
                                have_gifsicle ? format("%.0f KB", file_kb(gif)) + " vs " +
                                                    format("%.0f KB", file_kb(optimised))
                                              : "gifsicle is not installed",
                                "<= 1.1", have_gifsicle, size_ratio <= 1.1});
    gif_section.rows.push_back(
        {"its picture", "1600 x 1200", "each pixel of the screen 5 x 6", "", true, true});

    if (host::find_on_path("ffmpeg")) {
        const auto mp4 = dir / "show.mp4";
        const auto mp4_run = median_child_run(joined(show, {"--record", mp4.string()}), 3);
        if (mp4_run.exit_status != 0) failed = true;
        gif_section.rows.push_back({"as an MP4, wall time", format("%.2f s", mp4_run.wall_seconds),
                                    "only the pictures that differ", "< 3 s",
                                    mp4_run.exit_status == 0, mp4_run.wall_seconds < 3});
        const double mp4_bytes = file_kb(mp4) * 1024;
        gif_section.rows.push_back({"its size / before (1280 x 960, every refresh)",
                                    format("%.2f", mp4_bytes / mp4_bytes_before),
                                    format("%.0f KB", mp4_bytes / 1024) + " vs " +
                                        format("%.0f KB", mp4_bytes_before / 1024),
                                    "<= 1", mp4_run.exit_status == 0,
                                    mp4_bytes <= mp4_bytes_before});
        const auto webm = dir / "show.webm";
        const auto webm_run = median_child_run(joined(show, {"--record", webm.string()}), 1);
        if (webm_run.exit_status != 0) failed = true;
        gif_section.rows.push_back({"as a WebM, wall time", format("%.2f s", webm_run.wall_seconds),
                                    format("%.0f KB", file_kb(webm)), "", webm_run.exit_status == 0,
                                    true});
    } else {
        gif_section.rows.push_back({"as an MP4, wall time", "not measured",
                                    "ffmpeg is not installed", "< 3 s", false, false});
    }
    sections.push_back(std::move(gif_section));
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return sections;
}

}  // namespace velvetreel::bench
