#include "bench_support.hpp"

#include <fcntl.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
    for (std::size_t i = 0; i < pc::plane_count * pc::plane_bytes; ++i)
        machine.video().plane(0)[i] = static_cast<std::uint8_t>(random());
}

AlignedBlock aligned_block(std::size_t bytes) {
    return AlignedBlock{static_cast<std::uint8_t*>(std::aligned_alloc(4096, bytes))};
}

namespace {

std::string from_environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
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

ChildRun run_program_child(const std::vector<std::string>& args) {
    const std::string program = program_path();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The same addresses every run, so the peak memory of two runs compares page for page.
        personality(ADDR_NO_RANDOMIZE);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    const auto end = std::chrono::steady_clock::now();
    run.wall_seconds = std::chrono::duration<double>(end - start).count();
    run.peak_rss_kb = usage.ru_maxrss;
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

ChildRun median_child_run(const std::vector<std::string>& args, int runs) {
    std::vector<ChildRun> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(run_program_child(args));
    std::sort(all.begin(), all.end(),
              [](const ChildRun& a, const ChildRun& b) { return a.wall_seconds < b.wall_seconds; });
    ChildRun median = all[all.size() / 2];
    for (const auto& run : all) {
        median.peak_rss_kb = std::max(median.peak_rss_kb, run.peak_rss_kb);
        if (run.exit_status != 0) median.exit_status = run.exit_status;
    }
    return median;
}

}  // namespace velvetreel::bench
