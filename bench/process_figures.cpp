/*
 * Measures the built program as a child process and turns the runs into three sections: start-up,
 * a whole show, and peak memory by length of run. Start-up comes first because its result is also
 * the baseline for the whole show's expected time. A failed run sets the shared failed flag, which
 * is never cleared here, and the rows are still returned, those that depend on that run marked as
 * not measured.
 */
#include "process_figures.hpp"

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "bench_support.hpp"
#include "flow/start_up.hpp"
#include "host/headless/headless_host.hpp"
#include "host/launch/command_line.hpp"

#ifndef VELVETREEL_EMPTY_PROGRAM_PATH
#define VELVETREEL_EMPTY_PROGRAM_PATH "velvetreel-bench-empty"
#endif

namespace velvetreel::bench {

namespace {

// Odd, so that the median is a real middle run.
constexpr int start_runs = 21;

// Takes the list by value, so the caller's options stay as they were.
std::vector<std::string> with(std::vector<std::string> args,
                              std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
}

// The frames a whole headless run passes through (the frame loop's passes begun).
int frames_of_run(const std::vector<std::string>& args) {
    // The views point into the strings of args, which must outlive the parsing.
    const std::vector<std::string_view> views(args.begin(), args.end());
    const auto parsed = host::parse_options(views);
    // Refused options give -1, which fails the caller's check for more than 10,000 frames.
    if (!std::holds_alternative<host::Options>(parsed)) return -1;
    std::ostringstream out, err;
    // Runs the show inside this process, because a child's result carries no frame count. The
    // machine is built on the session and the program on the machine, so they are declared in that
    // order and destroyed in reverse.
    host::HeadlessHost session(std::get<host::Options>(parsed), out, err);
    pc::Machine machine(host::machine_config(session.options()), session);
    program::Program program(
        machine, host::program_config(session.options(), host::Environment::of_this_process()));
    flow::run_program(program);
    session.finish(machine);
    return program.frame;
}

// Takes seconds, unlike the frame times, which are in nanoseconds: 0.00123 gives "1.23 ms".
std::string ms(double seconds) {
    return format("%.2f ms", seconds * 1e3);
}

std::string kb(long value) {
    return format("%.0f KB", static_cast<double>(value));
}

// Start-up: the run to the shot of frame 1 against an empty program's.
FigureSection start_up(MeasuredRun& first, bool& failed) {
    FigureSection section{"Start-up, headless (median of 21 child runs each)", {}};
    const MeasuredRun empty = median_run(VELVETREEL_EMPTY_PROGRAM_PATH, {}, start_runs);
    // The shot goes to a memory file system where there is one: the figure is the program's,
    // not the disk's.
    std::error_code ec;
    // With the error code passed in, a failed lookup reads as false instead of throwing, and the
    // temporary directory is used.
    const std::filesystem::path shot_directory = std::filesystem::is_directory("/dev/shm", ec)
                                                     ? "/dev/shm"
                                                     : std::filesystem::temp_directory_path();
    // The process id keeps two benchmark programs running at once from writing to the same shot.
    // The 21 runs of this one share the file.
    const auto shot =
        shot_directory / ("velvetreel-bench-first-" + std::to_string(::getpid()) + ".txt");
    first = median_program_run(with(show_options(), {"--keys", "wait:Enter", "--max-frames", "1",
                                                     "--shot", "1=" + shot.string()}),
                               start_runs);
    // Looked up before the removal below. A run that exits with 0 but leaves no shot did not do
    // the work being timed, so it counts as failed.
    const bool shot_written = std::filesystem::exists(shot);
    std::filesystem::remove(shot);
    const bool ran = empty.exit_status == 0 && first.exit_status == 0 && shot_written;
    if (!ran) failed = true;
    // Worked out even after a failure, when it may mean nothing; the row is then marked as not
    // measured through ran.
    const double ratio = first.wall_seconds / empty.wall_seconds;
    section.rows.push_back({"an empty C++ program, exec to exit", ms(empty.wall_seconds),
                            "its runtime and standard streams set up", "", empty.exit_status == 0,
                            true});
    section.rows.push_back(
        {"start to the shot of frame 1 / the empty program", format("%.2f", ratio),
         ms(first.wall_seconds) + " vs " + ms(empty.wall_seconds), "<= 2", ran, ratio <= 2});
    return section;
}

// The whole show: its time against its start and its frames, its own peak memory.
FigureSection whole_show(const MeasuredRun& first, double frame_ns, bool& failed) {
    FigureSection section{"The whole show, headless at --machine-speed max (median of 7)", {}};
    const auto args = with(show_options(), {"--keys", "wait:Enter 10000:Esc"});
    // Counted with the same arguments as the timed children, so that the count fits their wall
    // time.
    const int frames = frames_of_run(args);
    const MeasuredRun whole = median_program_run(args, 7);
    const bool ran = whole.exit_status == 0 && frames > 10'000;
    if (!ran) failed = true;
    section.rows.push_back({"notice to exit, Esc at frame 10,000",
                            format("%.0f frames/s", frames / whole.wall_seconds),
                            std::to_string(frames) + " frames in " + ms(whole.wall_seconds), "",
                            ran, true});
    // Its start, its frames and its ending: the ending adds little once its waits are skipped.
    const double parts = first.wall_seconds + (frames - 1) * frame_ns / 1e9;
    // A frame time of NaN, as when its benchmark was filtered out, leaves this row not measured
    // without setting failed.
    section.rows.push_back(
        {"its time / its start and its frames", format("%.2f", whole.wall_seconds / parts),
         ms(whole.wall_seconds) + " vs " + ms(first.wall_seconds) + " + " +
             std::to_string(frames - 1) + " x " + format("%.0f ns", frame_ns),
         "<= 1.25", ran && measured(frame_ns), whole.wall_seconds <= 1.25 * parts});
    // The limit is checked in whole KB and not on the rounded text: 20,479 KB prints as "20.0 MB"
    // and still meets it, while 20,480 KB does not.
    section.rows.push_back({"its peak memory", format("%.1f MB", whole.peak_kb / 1024.0),
                            "its own peak resident set, at its exit", "< 20 MB", ran,
                            whole.peak_kb < 20 * 1024});
    return section;
}

// The peak of longer runs against the peak of 10,000 frames: nothing grows with the run.
FigureSection memory_growth(bool& failed) {
    FigureSection section{"Peak memory by the run's length (median of 3 each)", {}};
    // Each call gives the largest peak of its three runs, with the time of the median one. Any
    // failure among them sets failed.
    const auto frames_run = [&](const char* frames) {
        const auto run = median_program_run(
            with(show_options(), {"--keys", "wait:Enter", "--max-frames", frames}), 3);
        if (run.exit_status != 0) failed = true;
        return run;
    };
    const MeasuredRun run_10k = frames_run("10000");
    const std::pair<const char*, MeasuredRun> longer_runs[] = {
        {"100,000 frames", frames_run("100000")},
        {"1,000,000 frames", frames_run("1000000")},
    };
    section.rows.push_back({"10,000 frames", kb(run_10k.peak_kb), ms(run_10k.wall_seconds), "",
                            run_10k.exit_status == 0, true});
    for (const auto& [what, longer] : longer_runs) {
        // May be negative when the longer run peaked lower. The sign is printed, and such a row
        // meets the goal.
        const long growth_kb = longer.peak_kb - run_10k.peak_kb;
        section.rows.push_back({std::string(what) + ", beyond the peak of 10,000",
                                format("%+.0f KB", static_cast<double>(growth_kb)),
                                kb(longer.peak_kb) + " in " + ms(longer.wall_seconds), "<= +64 KB",
                                run_10k.exit_status == 0 && longer.exit_status == 0,
                                growth_kb <= 64});
    }
    return section;
}

}  // namespace

std::vector<FigureSection> process_figures(double frame_ns, bool& failed) {
    MeasuredRun first;
    std::vector<FigureSection> sections;
    // Must come before whole_show, which reads the wall time that this call stores in first.
    sections.push_back(start_up(first, failed));
    sections.push_back(whole_show(first, frame_ns, failed));
    sections.push_back(memory_growth(failed));
    return sections;
}

}  // namespace velvetreel::bench
