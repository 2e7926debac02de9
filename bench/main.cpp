// The benchmark program: the micro-benchmarks, then the figures that have goals, each beside
// the limit it is held to, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#if VELVETREEL_BENCH_WINDOW
#include "window_bench.hpp"
#endif
#include "host/headless/headless_host.hpp"
#include "host/launch/command_line.hpp"
#include "pc/render.hpp"
#include "program/program.hpp"
#include "recording_figures.hpp"

namespace {

using namespace velvetreel;

// Prints as the console reporter does and keeps each benchmark's best real time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
            auto [entry, added] = best_ns_.try_emplace(run.benchmark_name(), ns);
            if (!added && ns < entry->second) entry->second = ns;
        }
    }
    // Nanoseconds per iteration; NaN when the benchmark did not run.
    double ns(const std::string& name) const {
        const auto found = best_ns_.find(name);
        return found == best_ns_.end() ? std::numeric_limits<double>::quiet_NaN() : found->second;
    }

  private:
    std::map<std::string, double> best_ns_;
};

// The fast path of the window's picture against the one-pixel-at-a-time reference: random
// display memory on every page, under the default palette and under random ones.
int screens_differing_from_reference(int& screens_checked) {
    int differing = 0;
    screens_checked = 0;
    std::vector<std::uint32_t> fast(bench::screen_pixels), portable(bench::screen_pixels),
        reference(bench::screen_pixels);
    for (unsigned seed = 1; seed <= 4; ++seed) {
        bench::Display display(seed);
        std::mt19937 random{seed * 77};
        pc::Video& video = display.machine.video();
        for (int page = 0; page < pc::max_pages; ++page) {
            video.set_visible_page(page);
            if (seed > 1)
                for (int attribute = 0; attribute < 16; ++attribute)
                    video.set_palette_entry(attribute, static_cast<int>(random() % 16));
            pc::render_graphics_argb(video, fast.data());
            pc::render_graphics_argb_portable(video, portable.data());
            pc::render_graphics_argb_reference(video, reference.data());
            ++screens_checked;
            if (fast != reference || portable != reference) ++differing;
        }
    }
    return differing;
}

// The frames a whole headless run passes through (the frame loop's passes begun).
int frames_of_run(const std::vector<std::string>& args) {
    const std::vector<std::string_view> views(args.begin(), args.end());
    const auto parsed = host::parse_options(views);
    if (!std::holds_alternative<host::Options>(parsed)) return -1;
    std::ostringstream out, err;
    host::HeadlessHost session(std::get<host::Options>(parsed), out, err);
    pc::Machine machine(host::machine_config(session.options()), session);
    program::Program program(
        machine, host::program_config(session.options(), host::Environment::of_this_process()));
    flow::run_program(program);
    session.finish(machine);
    return program.frame;
}

std::vector<std::string> with(std::vector<std::string> args,
                              std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
}

std::string format(const char* pattern, double value) {
    if (value != value) return "not measured";
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

struct FigureTable {
    bool any_missed = false;

    void heading(const char* title) { std::printf("\n%s\n", title); }

    // One figure beside its limit; `met` false or true, or nothing decided when unmeasured.
    void row(const std::string& what, const std::string& figure, const std::string& beside,
             const std::string& goal, bool measured, bool met) {
        const char* verdict = !measured ? "-" : goal.empty() ? "" : met ? "met" : "MISSED";
        if (measured && !met) any_missed = true;
        std::printf("  %-46s %-20s %-36s %-14s %s\n", what.c_str(), figure.c_str(), beside.c_str(),
                    goal.c_str(), verdict);
    }
};

bool measured(double value) {
    return value == value;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool failed = false;
    FigureTable table;
    std::printf("\nFigures beside their limits, measured in this run (program: %s)\n",
                bench::program_path().c_str());
    std::printf("  %-46s %-20s %-36s %-14s %s\n", "", "figure", "beside it", "goal", "");

    const double copy_ns = reporter.ns("copy_page");
    const double memcpy_ns = reporter.ns("memcpy_32k");
    const double planes_ns = reporter.ns("memcpy_four_8k_64k_apart");
    table.heading("Page copy");
    table.row("copy_page / four 8 KB memcpys 64 KB apart", format("%.2f", copy_ns / planes_ns),
              format("%.0f ns", copy_ns) + " vs " + format("%.0f ns", planes_ns), "<= 1.25",
              measured(copy_ns / planes_ns), copy_ns / planes_ns <= 1.25);
    table.row("copy_page / one memcpy of 32 KB", format("%.2f", copy_ns / memcpy_ns),
              format("%.0f ns", memcpy_ns) + " for 32 KB in one piece", "",
              measured(copy_ns / memcpy_ns), true);

    const double render_ns = reporter.ns("render_graphics_argb");
    const double pass_ns = reporter.ns("plain_pass_256k");
    table.heading("The window's picture (64,000 pixels to ARGB)");
    table.row("render / plain pass of 256,000 bytes", format("%.2f", render_ns / pass_ns),
              format("%.1f us", render_ns / 1e3) + " vs " + format("%.1f us", pass_ns / 1e3),
              "<= 3", measured(render_ns / pass_ns), render_ns / pass_ns <= 3);
    table.row("render, one picture", format("%.1f us", render_ns / 1e3), "", "< 50 us",
              measured(render_ns), render_ns < 50e3);
    const double portable_ns = reporter.ns("render_graphics_argb_portable");
    table.row("portable path / plain pass", format("%.2f", portable_ns / pass_ns),
              format("%.1f us", portable_ns / 1e3) + " (any processor)", "", measured(portable_ns),
              true);
    int screens = 0;
    const int differing = screens_differing_from_reference(screens);
    if (differing) failed = true;
    table.row("pictures differing from the reference",
              std::to_string(differing) + " of " + std::to_string(screens) + " screens",
              "both paths, 8 pages, 4 palettes", "0", true, differing == 0);

    const double short_run_ns = reporter.ns("show_frames/1");
    const double long_run_ns = reporter.ns("show_frames/20001");
    const double frame_ns = (long_run_ns - short_run_ns) / 20'000;
    const double own_ns = frame_ns - copy_ns;
    table.heading("One frame of the show, headless at --machine-speed max (no speed argument)");
    table.row("one frame", format("%.0f ns", frame_ns),
              "its 1 page copy: " + format("%.0f ns", copy_ns), "", measured(frame_ns), true);
    // A frame of the show makes, on average over 20,000 frames, 0.84 sprite puts, 2.5 pixels
    // set, 0.43 read, 0.33 small boxes and 0.67 palette entries besides its page copy: the
    // sprite puts are its heaviest work, the rest together less than one more. So its own work
    // is held to one and a half sprite puts as the benchmark times one alone, the same kind of
    // work on the same processor, whatever processor that is.
    const double sprite_ns = reporter.ns("put_sprite_37x18");
    table.row("program's own work / put_sprite_37x18", format("%.2f", own_ns / sprite_ns),
              format("%.0f ns", own_ns) + " vs " + format("%.0f ns", sprite_ns), "<= 1.5",
              measured(own_ns / sprite_ns), own_ns <= 1.5 * sprite_ns);
    table.row("program's own work / its page copy", format("%.2f", own_ns / copy_ns),
              format("%.0f ns", own_ns) + " vs " + format("%.0f ns", copy_ns), "",
              measured(own_ns / copy_ns), true);
    table.row(
        "10,000 frames / 10,000 bare 32 KB copies", format("%.2f", frame_ns / memcpy_ns),
        format("%.1f ms", frame_ns * 1e4 / 1e6) + " vs " + format("%.1f ms", memcpy_ns * 1e4 / 1e6),
        "", measured(frame_ns / memcpy_ns), true);
    table.row("frames per second of emulated show", format("%.0f", 1e9 / frame_ns),
              "bare copies: " + format("%.0f /s", 1e9 / memcpy_ns), "", measured(frame_ns), true);

    table.heading("The built program as a child process, headless at --machine-speed max");
    const auto show = bench::show_options();
    const auto whole = with(show, {"--keys", "wait:Enter 10000:Esc"});
    const int whole_frames = frames_of_run(whole);
    const auto whole_run = bench::median_child_run(whole, 7);
    if (whole_run.exit_status != 0 || whole_frames <= 10'000) failed = true;
    const double whole_fps = whole_frames / whole_run.wall_seconds;
    table.row("whole show, notice to exit, Esc at 10,000", format("%.0f frames/s", whole_fps),
              std::to_string(whole_frames) + " frames in " +
                  format("%.1f ms", whole_run.wall_seconds * 1e3),
              ">= 100,000/s", whole_run.exit_status == 0, whole_fps >= 100'000);
    table.row("its peak memory", format("%.1f MB", whole_run.peak_rss_kb / 1024.0),
              "peak resident set", "< 20 MB", whole_run.exit_status == 0,
              whole_run.peak_rss_kb < 20 * 1024);

    const auto frames_run = [&](const char* frames) {
        const auto run = bench::median_child_run(
            with(show, {"--keys", "wait:Enter", "--max-frames", frames}), 3);
        if (run.exit_status != 0) failed = true;
        return run;
    };
    const auto run_10k = frames_run("10000");
    const auto run_100k = frames_run("100000");
    const auto run_1m = frames_run("1000000");
    const bool runs_ended = run_10k.exit_status == 0 && run_100k.exit_status == 0;
    const std::pair<const char*, const bench::ChildRun*> longer_runs[] = {
        {"peak memory, 100,000 frames vs 10,000", &run_100k},
        {"peak memory, 1,000,000 frames vs 10,000", &run_1m},
    };
    for (const auto& [what, longer] : longer_runs) {
        const long growth_kb = longer->peak_rss_kb - run_10k.peak_rss_kb;
        table.row(what, format("%+.0f KB", static_cast<double>(growth_kb)),
                  format("%.0f KB", static_cast<double>(longer->peak_rss_kb)) + " vs " +
                      format("%.0f KB", static_cast<double>(run_10k.peak_rss_kb)),
                  "no growth", runs_ended && longer->exit_status == 0, growth_kb <= 8);
    }
    table.row("100,000 frames, wall time", format("%.0f frames/s", 1e5 / run_100k.wall_seconds),
              format("%.1f ms", run_100k.wall_seconds * 1e3), "", run_100k.exit_status == 0, true);

    table.heading("Start-up to the first picture");
    const auto shot = std::filesystem::temp_directory_path() /
                      ("velvetreel-bench-first-" + std::to_string(::getpid()) + ".txt");
    const auto first = bench::median_child_run(
        with(show, {"--keys", "wait:Enter", "--max-frames", "1", "--shot", "1=" + shot.string()}),
        11);
    const bool shot_written = std::filesystem::exists(shot);
    std::filesystem::remove(shot);
    if (first.exit_status != 0 || !shot_written) failed = true;
    table.row("process start to the shot of frame 1", format("%.1f ms", first.wall_seconds * 1e3),
              "headless, the whole run", "< 100 ms", first.exit_status == 0 && shot_written,
              first.wall_seconds < 0.1);

    const double scene_read_ns = reporter.ns("read_scene_png");
    const double refusal_ns = reporter.ns("refuse_inflating_png");
    table.heading("The picture tool's PNG reader");
    table.row("refusing 1 GiB of image data / reading the scene",
              format("%.2f", refusal_ns / scene_read_ns),
              format("%.0f us", refusal_ns / 1e3) + " vs " + format("%.0f us", scene_read_ns / 1e3),
              "<= 1.5", measured(refusal_ns / scene_read_ns), refusal_ns <= 1.5 * scene_read_ns);

    for (const auto& section : bench::recording_figures(failed)) {
        table.heading(section.title.c_str());
        for (const auto& row : section.rows)
            table.row(row.what, row.figure, row.beside, row.goal, row.measured, row.met);
    }

#if VELVETREEL_BENCH_WINDOW
    table.heading("The window's picture on one core (its drawing, headless, the X server aside)");
    for (const auto& row :
         bench::window_figures([&](const std::string& name) { return reporter.ns(name); }))
        table.row(row.what, row.figure, row.beside, row.goal, row.measured, row.met);
#endif

    std::printf("\nThe window's CPU time at the default pace: scripts/bench-window\n");
    if (failed)
        std::printf("A run failed or the pictures differ: the figures above are not valid\n");
    return failed ? 1 : 0;
}
