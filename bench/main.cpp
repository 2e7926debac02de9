// The benchmark program: the micro-benchmarks, then the figures that have goals, each beside
// the limit it is held to, measured in the same run. `--markdown` prints the figures as
// Markdown tables (for docs/performance.md) and the benchmarks' own lines not at all.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "figure_table.hpp"
#include "pc/render.hpp"
#include "process_figures.hpp"
#include "recording_figures.hpp"
#include "window_bench.hpp"

namespace {

using namespace velvetreel;
using bench::format;
using bench::measured;

// Keeps each benchmark's best real time per iteration; prints as the console reporter does
// unless told to be quiet.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    explicit RecordingReporter(bool quiet) : quiet_(quiet) {}
    bool ReportContext(const Context& context) override {
        return quiet_ || ConsoleReporter::ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        if (!quiet_) ConsoleReporter::ReportRuns(runs);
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
    bool quiet_;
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

std::string us(double ns) {
    return format("%.1f us", ns / 1e3);
}

bench::FigureSection page_copy(const RecordingReporter& reporter) {
    const double copy_ns = reporter.ns("copy_page");
    const double memcpy_ns = reporter.ns("memcpy_32k");
    const double planes_ns = reporter.ns("memcpy_four_8k_64k_apart");
    return {"Page copy",
            {{"copy_page / four 8 KB memcpys 64 KB apart", format("%.2f", copy_ns / planes_ns),
              format("%.0f ns", copy_ns) + " vs " + format("%.0f ns", planes_ns), "<= 1.25",
              measured(copy_ns / planes_ns), copy_ns / planes_ns <= 1.25},
             {"copy_page / one memcpy of 32 KB", format("%.2f", copy_ns / memcpy_ns),
              format("%.0f ns", memcpy_ns) + " for 32 KB in one piece", "",
              measured(copy_ns / memcpy_ns), true}}};
}

bench::FigureSection window_picture(const RecordingReporter& reporter, bool& failed) {
    const double render_ns = reporter.ns("render_graphics_argb");
    const double pass_ns = reporter.ns("plain_pass_256k");
    const double portable_ns = reporter.ns("render_graphics_argb_portable");
    int screens = 0;
    const int differing = screens_differing_from_reference(screens);
    if (differing) failed = true;
    return {"The window's picture (64,000 pixels to ARGB)",
            {{"render / plain pass of 256,000 bytes", format("%.2f", render_ns / pass_ns),
              us(render_ns) + " vs " + us(pass_ns), "<= 3", measured(render_ns / pass_ns),
              render_ns / pass_ns <= 3},
             {"portable path / plain pass", format("%.2f", portable_ns / pass_ns),
              us(portable_ns) + " (any processor)", "", measured(portable_ns), true},
             {"pictures differing from the reference",
              std::to_string(differing) + " of " + std::to_string(screens) + " screens",
              "both paths, 8 pages, 4 palettes", "0", true, differing == 0}}};
}

// One frame's cost: the difference of two in-process runs over their frames.
double frame_ns_of(const RecordingReporter& reporter) {
    return (reporter.ns("show_frames/20001") - reporter.ns("show_frames/1")) / 20'000;
}

bench::FigureSection one_frame(const RecordingReporter& reporter) {
    const double copy_ns = reporter.ns("copy_page");
    const double memcpy_ns = reporter.ns("memcpy_32k");
    const double frame_ns = frame_ns_of(reporter);
    const double own_ns = frame_ns - copy_ns;
    // A frame of the show makes, on average over 20,000 frames, 0.84 sprite puts, 2.5 pixels
    // set, 0.43 read, 0.33 small boxes and 0.67 palette entries besides its page copy: the
    // sprite puts are its heaviest work, the rest together less than one more. So its own work
    // is held to one and a half sprite puts as the benchmark times one alone, the same kind of
    // work on the same processor, whatever processor that is.
    const double sprite_ns = reporter.ns("put_sprite_37x18");
    return {"One frame of the show, headless at --machine-speed max (no speed argument)",
            {{"one frame", format("%.0f ns", frame_ns),
              "its 1 page copy: " + format("%.0f ns", copy_ns), "", measured(frame_ns), true},
             {"program's own work / put_sprite_37x18", format("%.2f", own_ns / sprite_ns),
              format("%.0f ns", own_ns) + " vs " + format("%.0f ns", sprite_ns), "<= 1.5",
              measured(own_ns / sprite_ns), own_ns <= 1.5 * sprite_ns},
             {"program's own work / its page copy", format("%.2f", own_ns / copy_ns),
              format("%.0f ns", own_ns) + " vs " + format("%.0f ns", copy_ns), "",
              measured(own_ns / copy_ns), true},
             {"10,000 frames / 10,000 bare 32 KB copies", format("%.2f", frame_ns / memcpy_ns),
              format("%.1f ms", frame_ns * 1e4 / 1e6) + " vs " +
                  format("%.1f ms", memcpy_ns * 1e4 / 1e6),
              "", measured(frame_ns / memcpy_ns), true}}};
}

bench::FigureSection png_reader(const RecordingReporter& reporter) {
    const double scene_read_ns = reporter.ns("read_scene_png");
    const double refusal_ns = reporter.ns("refuse_inflating_png");
    return {"The picture tool's PNG reader",
            {{"refusing 1 GiB of image data / reading the scene",
              format("%.2f", refusal_ns / scene_read_ns),
              format("%.0f us", refusal_ns / 1e3) + " vs " + format("%.0f us", scene_read_ns / 1e3),
              "<= 1.5", measured(refusal_ns / scene_read_ns), refusal_ns <= 1.5 * scene_read_ns}}};
}

// Each output is compared with every other output and input: sorted once, 20 times the options
// cost about 20 times as much (log 2000 / log 100 = 1.65 times more an option), where comparing
// each pair cost 400 times (20 times more an option).
bench::FigureSection options_check(const RecordingReporter& reporter) {
    const double few_ns = reporter.ns("check_shot_options/100");
    const double many_ns = reporter.ns("check_shot_options/2000");
    const double per_option = (many_ns / 2'000) / (few_ns / 100);
    return {"The options checked before a run",
            {{"2,000 --shot options / 100, an option each", format("%.2f", per_option),
              format("%.1f ms", many_ns / 1e6) + " vs " + format("%.2f ms", few_ns / 1e6), "<= 3",
              measured(per_option), per_option <= 3}}};
}

// Takes --markdown out of the arguments; true when it was there.
bool take_markdown_flag(int& argc, char** argv) {
    bool found = false;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--markdown") == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    const bool markdown = take_markdown_flag(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    RecordingReporter reporter(markdown);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool failed = false;
    bench::FigureTable table(markdown);
    if (!markdown) {
        std::printf("\nFigures beside their limits, measured in this run (program: %s)\n",
                    bench::program_path().c_str());
        std::printf("  %-50s %-22s %-40s %-14s\n", "", "figure", "beside it", "goal");
    }
    table.section(page_copy(reporter));
    table.section(window_picture(reporter, failed));
    table.section(one_frame(reporter));
    for (const auto& section : bench::process_figures(frame_ns_of(reporter), failed))
        table.section(section);
    table.section(png_reader(reporter));
    table.section(options_check(reporter));
    for (const auto& section : bench::recording_figures(failed))
        table.section(section);
    table.section(
        bench::window_figures([&](const std::string& name) { return reporter.ns(name); }));

    if (failed)
        std::printf("\nA run failed or the pictures differ: the figures above are not valid\n");
    return failed ? 1 : 0;
}
