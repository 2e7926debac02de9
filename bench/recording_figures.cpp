/*
 * Runs the built program with recording on and turns wall times, memory peaks, file sizes and PSNR
 * into table rows. recording_figures makes one temporary directory that all steps share, and the
 * GIF section comes first. The stream the program sends its encoder is then captured once, and
 * both movie sections read it, for the earlier settings and for the PSNR, so the capture has to
 * come before them. A missing tool gives a row marked "not measured", while a failed run in a
 * section's own median sets `failed`.
 */
#include "recording_figures.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_support.hpp"
#include "host/capture/recorder.hpp"

// POSIX leaves this declaration to the program; posix_spawn below needs it to give gifsicle this
// process's environment.
extern char** environ;

namespace velvetreel::bench {

namespace {

// The README's recording: notice to title card, singing and playing, a long note, the help
// box, then Esc: 44.8 seconds of emulated time.
const std::vector<std::string> whole_show_keys = {
    "--keys", "wait:Enter 20:X 40:Z 150:? wait:Enter 170:C 330:Esc"};

// `a` comes by value, so the caller's own list stays as it was and can be joined again with other
// options.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A file that is missing or cannot be read counts as 0 rather than throwing, and callers test for
// more than 0 to tell that a file is there. 1,536 bytes give 1.5.
double file_kb(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : static_cast<double>(size) / 1024;
}

// 0.0123 seconds become "12.3 ms".
std::string ms(double seconds) {
    return format("%.1f ms", seconds * 1e3);
}

// gifsicle -O3 of `gif` into `out`; false when gifsicle is missing or fails.
bool optimise_with_gifsicle(const std::filesystem::path& gif, const std::filesystem::path& out) {
    // posix_spawn, unlike posix_spawnp, does not search PATH, so the full path has to be found
    // first.
    const auto gifsicle = host::find_on_path("gifsicle");
    if (!gifsicle) return false;
    std::vector<std::string> args = {gifsicle->string(), "-O3", gif.string(), "-o", out.string()};
    // These pointers lead into the strings of `args`, which must therefore stay unchanged until
    // the spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // The argument list of a new process ends at a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // A result other than 0 means that there is no child to wait for.
    if (posix_spawn(&pid, gifsicle->c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first; a child
    // ended by a signal counts as a failure.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the same keys with and without --record and divides the medians: 0.30 s recorded against
// 0.03 s unrecorded gives 10.0, within the limit of 15. A failed run sets `failed`, but the rows
// are still added.
FigureSection gif_figures(const std::filesystem::path& dir, bool& failed) {
    FigureSection section{
        "The whole show as a GIF, as the README's recording (44.8 s of emulated "
        "time; median of 5, unrecorded 11)",
        {}};
    const auto show = joined(show_options(), whole_show_keys);
    const auto plain = median_program_run(show, 11);
    const auto gif = dir / "show.gif";
    const auto gif_run = median_program_run(joined(show, {"--record", gif.string()}), 5);
    if (plain.exit_status != 0 || gif_run.exit_status != 0) failed = true;
    const double time_ratio = gif_run.wall_seconds / plain.wall_seconds;
    section.rows.push_back({"wall time / the run unrecorded", format("%.1f", time_ratio),
                            ms(gif_run.wall_seconds) + " vs " + ms(plain.wall_seconds), "<= 15",
                            gif_run.exit_status == 0, time_ratio <= 15});
    const auto optimised = dir / "show-O3.gif";
    // gifsicle is started only after a good recording, since otherwise `gif` may be absent or cut
    // short.
    const bool have_gifsicle = gif_run.exit_status == 0 && optimise_with_gifsicle(gif, optimised);
    // Above 1 means that gifsicle found something to save: 330 KB against 300 KB gives 1.100, just
    // at the limit. The 0 is a placeholder that the row shows as "not measured".
    const double size_ratio = have_gifsicle ? file_kb(gif) / file_kb(optimised) : 0;
    section.rows.push_back({"its size / what gifsicle -O3 makes of it",
                            have_gifsicle ? format("%.3f", size_ratio) : "not measured",
                            have_gifsicle ? format("%.0f KB", file_kb(gif)) + " vs " +
                                                format("%.0f KB", file_kb(optimised))
                                          : "gifsicle is not installed",
                            "<= 1.1", have_gifsicle, size_ratio <= 1.1});
    // Constant text, not a measurement: 320 x 5 is 1600 and 200 x 6 is 1200.
    section.rows.push_back(
        {"its picture", "1600 x 1200", "each pixel of the screen 5 x 6", "", true, true});
    return section;
}

// The recorder's encoder settings before they were chosen for this material: the same pictures
// encoded so in the same run give the size to hold and what it cost.
std::vector<std::string> earlier_settings(const std::filesystem::path& stream, bool webm,
                                          const std::filesystem::path& out) {
    // ffmpeg applies options to the next file named, so this "-f matroska" describes the input and
    // the later "-f" the output. "-nostdin" and "-y" keep it from waiting for an answer.
    // Passthrough with a time base of 1/70 keeps the pictures' own times instead of repeating or
    // dropping some to reach a steady rate.
    std::vector<std::string> args = {"-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-nostdin",
                                     "-y",
                                     "-f",
                                     "matroska",
                                     "-i",
                                     stream.string(),
                                     "-vf",
                                     "scale=1600:1200:flags=neighbor",
                                     "-fps_mode",
                                     "passthrough",
                                     "-enc_time_base",
                                     "1/70"};
    // For libvpx-vp9 a bit rate of 0 makes "-crf" the sole measure of quality; with another rate
    // it would be a cap.
    const std::vector<std::string> codec =
        webm ? std::vector<std::string>{"-c:v",    "libvpx-vp9", "-b:v",     "0",         "-crf",
                                        "30",      "-deadline",  "realtime", "-cpu-used", "8",
                                        "-row-mt", "1",          "-f",       "webm"}
             : std::vector<std::string>{"-c:v",      "libx264",    "-preset", "medium",
                                        "-tune",     "animation",  "-crf",    "18",
                                        "-movflags", "+faststart", "-f",      "mp4"};
    args = joined(args, codec);
    // The output path has to be last, because options after it would no longer apply to it.
    args = joined(args, {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709",
                         "-color_trc", "bt709", "-color_range", "tv", out.string()});
    return args;
}

// What the recorder sends its encoder for the show, kept in `stream`: the program run with an
// `ffmpeg` of ours first on its PATH, which keeps its standard input.
bool capture_stream(const std::vector<std::string>& show, const std::filesystem::path& dir,
                    const std::filesystem::path& stream) {
    // A directory of its own, so that putting it on PATH brings in no other file of the benchmark.
    const auto bin = dir / "capture";
    std::filesystem::create_directories(bin);
    {
        // The block closes the stream, so the script is complete on disk before anything runs it.
        // `exec` lets cat take the shell's place, so the process that was started is the one that
        // reads to the end of the input. The arguments meant for ffmpeg are ignored.
        std::ofstream script(bin / "ffmpeg");
        script << "#!/bin/sh\nexec cat > \"$VELVETREEL_BENCH_STREAM\"\n";
    }
    // A file made by ofstream has no execute permission, and without it the script could not be
    // started as a program.
    std::filesystem::permissions(bin / "ffmpeg", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    ChildSettings settings;
    // The former PATH stays behind ours because the script still has to find `cat`; the fallback
    // serves when PATH is unset.
    settings.environment = {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"),
                            "VELVETREEL_BENCH_STREAM=" + stream.string()};
    const auto run = run_measured(
        program_path(), joined(show, {"--record", (dir / "kept.mp4").string()}), settings);
    // A good exit does not prove that pictures arrived, so the stream must also hold something;
    // file_kb gives 0 for a missing file too.
    return run.exit_status == 0 && file_kb(stream) > 0;
}

// How near `movie`'s pictures are to those sent (`stream`, enlarged as the recorder has ffmpeg
// enlarge them), picture by picture: the mean PSNR over every plane, in dB; NaN when unknown.
double fidelity_db(const std::string& ffmpeg, const std::filesystem::path& movie,
                   const std::filesystem::path& stream, const std::filesystem::path& log) {
    ChildSettings settings;
    // ffmpeg reports the PSNR in its log at the normal level, so the log is kept in a file here
    // and not silenced as in earlier_settings.
    settings.output_file = log.string();
    // setpts=N/TB puts picture N at second N on both sides, so psnr pairs pictures by their place
    // in the order and differing time stamps cannot shift the pairs. The sent pictures are
    // enlarged and turned into yuv420p first, as psnr needs equal sizes and formats. The null
    // output writes no movie.
    const auto run =
        run_measured(ffmpeg,
                     {"-hide_banner", "-nostdin", "-i", movie.string(), "-f", "matroska", "-i",
                      stream.string(), "-lavfi",
                      "[0:v]setpts=N/TB[movie];[1:v]scale=1600:1200:flags=neighbor,format=yuv420p,"
                      "setpts=N/TB[sent];[movie][sent]psnr",
                      "-fps_mode", "passthrough", "-f", "null", "-"},
                     settings);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The summary comes at the end of the log, hence the search from the back. The 8 skips
    // "average:" itself, so "average:41.27 min:" gives 41.27; identical pictures give "inf", which
    // strtod reads as infinity.
    const auto at = text.rfind("average:");
    if (run.exit_status != 0 || at == std::string::npos) return std::nan("");
    return std::strtod(text.c_str() + at + 8, nullptr);
}

// Upper limits, each still met when equalled. They are filled by position, so {3, 4, 250} means 3
// s of wall time, 4 s of CPU time and 250 MB.
struct MovieGoals {
    double wall_seconds, cpu_seconds, encoder_peak_mb;
};

// Sets the program's recording, a median of 3, beside one run of ffmpeg alone on the captured
// stream. Only the program's run can set `failed`; if the earlier settings fail, their figures
// read "not measured".
FigureSection movie_figures(const std::filesystem::path& dir, const std::string& ffmpeg,
                            const std::filesystem::path& stream, bool webm, const MovieGoals& goals,
                            bool& failed) {
    FigureSection section{std::string("The whole show as ") + (webm ? "a WebM" : "an MP4") +
                              " (the run and its ffmpeg; median of 3), beside the earlier "
                              "encoder settings on the same pictures",
                          {}};
    const auto movie = dir / (webm ? "show.webm" : "show.mp4");
    const auto show = joined(show_options(), whole_show_keys);
    const auto run = median_program_run(joined(show, {"--record", movie.string()}), 3);
    const auto earlier_movie = dir / (webm ? "earlier.webm" : "earlier.mp4");
    const auto earlier = run_measured(ffmpeg, earlier_settings(stream, webm, earlier_movie));
    const bool ran = run.exit_status == 0;
    const bool compared = ran && earlier.exit_status == 0;
    if (!ran) failed = true;
    // The peaks come in KB. One of 0 means that no ffmpeg was seen among the run's descendants,
    // and the row below then does not count as measured.
    const double peak_mb = static_cast<double>(run.descendant_peak_kb("ffmpeg")) / 1024;
    const double earlier_peak_mb = static_cast<double>(earlier.peak_kb) / 1024;
    // Keeps the numbers of a failed comparison run out of the table.
    const auto before = [&](const std::string& figure) {
        return "before: " + (earlier.exit_status == 0 ? figure : "not measured");
    };
    section.rows.push_back({"wall time", format("%.2f s", run.wall_seconds),
                            before(format("%.2f s", earlier.wall_seconds)),
                            format("<= %.0f s", goals.wall_seconds), ran,
                            run.wall_seconds <= goals.wall_seconds});
    section.rows.push_back(
        {"CPU time, the program's and ffmpeg's", format("%.2f s", run.cpu_seconds),
         before(format("%.2f s (ffmpeg alone)", earlier.cpu_seconds)),
         format("<= %.0f s", goals.cpu_seconds), ran, run.cpu_seconds <= goals.cpu_seconds});
    section.rows.push_back({"ffmpeg's peak memory", format("%.0f MB", peak_mb),
                            before(format("%.0f MB", earlier_peak_mb)),
                            format("<= %.0f MB", goals.encoder_peak_mb), ran && peak_mb > 0,
                            peak_mb <= goals.encoder_peak_mb});
    // If the earlier movie is missing this divides by 0, which in floating point gives infinity or
    // NaN and no trap; the row's test of that size marks it as not measured.
    const double size_ratio = file_kb(movie) / file_kb(earlier_movie);
    section.rows.push_back(
        {"its size / the earlier settings'", format("%.2f", size_ratio),
         format("%.0f KB", file_kb(movie)) + " vs " + format("%.0f KB", file_kb(earlier_movie)),
         "<= 1.0", compared && file_kb(earlier_movie) > 0, size_ratio <= 1.0});
    // Both calls use the same log file, which works because each reads its number before the next
    // run writes the log.
    const double fidelity = fidelity_db(ffmpeg, movie, stream, dir / "psnr.log");
    const double earlier_fidelity = fidelity_db(ffmpeg, earlier_movie, stream, dir / "psnr.log");
    // The limit is the other movie's PSNR from this same run, not a fixed number. An unknown value
    // is NaN, for which the comparison is false.
    section.rows.push_back({"its pictures against those sent, PSNR", format("%.1f dB", fidelity),
                            before(format("%.1f dB", earlier_fidelity)), ">= before",
                            measured(fidelity) && measured(earlier_fidelity),
                            fidelity >= earlier_fidelity});
    return section;
}

}  // namespace

std::vector<FigureSection> recording_figures(bool& failed) {
    // The process id keeps two benchmarks running at once out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("velvetreel-bench-recording-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<FigureSection> sections;
    sections.push_back(gif_figures(dir, failed));

    const auto ffmpeg = host::find_on_path("ffmpeg");
    const auto stream = dir / "stream.mkv";
    // Without ffmpeg the capture is skipped: it could run on the script alone, but the movie
    // sections need the real encoder.
    if (!ffmpeg || !capture_stream(joined(show_options(), whole_show_keys), dir, stream)) {
        // One row stands in for both movie sections and gives the reason; `failed` is left as it
        // is.
        sections.push_back({"The whole show as an MP4 and a WebM",
                            {{"wall time", "not measured",
                              ffmpeg ? "the pictures were not captured" : "ffmpeg is not installed",
                              "", false, false}}});
    } else {
        sections.push_back(
            movie_figures(dir, ffmpeg->string(), stream, false, {3, 4, 250}, failed));
        sections.push_back(movie_figures(dir, ffmpeg->string(), stream, true, {3, 4, 250}, failed));
    }
    // With an error code remove_all does not throw for a file it cannot delete, so the figures are
    // still returned.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return sections;
}

}  // namespace velvetreel::bench
