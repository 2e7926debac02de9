/*
 * Fills a display with seeded noise, hands out aligned memory and boils repeated child runs down
 * to one result. The program's path comes from the environment first and from the build's macro
 * second. median_program_run passes that path to median_run, which runs the children one after
 * another.
 */
#include "bench_support.hpp"

#include <algorithm>
#include <random>

#ifndef VELVETREEL_BINARY_PATH
#define VELVETREEL_BINARY_PATH "velvetreel"
#endif
#ifndef VELVETREEL_DATA_PATH
#define VELVETREEL_DATA_PATH "data"
#endif

namespace velvetreel::bench {

Display::Display(unsigned seed) {
    screen.set_screen_mode(7, 0, 0);
    std::mt19937 random{seed};
    // The index runs on past plane 0 into the planes behind it, so this counts on them lying in
    // one unbroken block.
    for (std::size_t i = 0; i < pc::plane_count * pc::plane_bytes; ++i)
        machine.video().plane(0)[i] = static_cast<std::uint8_t>(random());
}

AlignedBlock aligned_block(std::size_t bytes) {
    return AlignedBlock{static_cast<std::uint8_t*>(std::aligned_alloc(4096, bytes))};
}

namespace {

std::string from_environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    return value && *value ? value : fallback;
}

}  // namespace

std::string program_path() {
    return from_environment("VELVETREEL_BINARY", VELVETREEL_BINARY_PATH);
}

std::string data_directory() {
    return from_environment("VELVETREEL_DATA", VELVETREEL_DATA_PATH);
}

std::vector<std::string> show_options() {
    return {"--headless",  "--machine-speed", "max",           "--clock",
            "21:30:00.00", "--data",          data_directory()};
}

MeasuredRun median_run(const std::string& program, const std::vector<std::string>& args, int runs,
                       const ChildSettings& settings) {
    std::vector<MeasuredRun> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(run_measured(program, args, settings));
    std::sort(all.begin(), all.end(), [](const MeasuredRun& a, const MeasuredRun& b) {
        return a.wall_seconds < b.wall_seconds;
    });
    // Needs at least one run. Of 21 sorted runs this takes index 10, the middle one; of an even
    // number, the slower of the middle two.
    MeasuredRun median = all[all.size() / 2];
    for (const auto& run : all) {
        median.peak_kb = std::max(median.peak_kb, run.peak_kb);
        // A failed median keeps its own status; otherwise the fastest failed run gives its own, so
        // one bad run marks the whole result.
        if (median.exit_status == 0 && run.exit_status != 0) median.exit_status = run.exit_status;
    }
    return median;
}

MeasuredRun median_program_run(const std::vector<std::string>& args, int runs,
                               const ChildSettings& settings) {
    return median_run(program_path(), args, runs, settings);
}

}  // namespace velvetreel::bench
