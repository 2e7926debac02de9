// The options of a run checked before it begins, for a command line of N --shot options: each
// output is checked against every other output and every file the run reads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "host/launch/command_line.hpp"
#include "host/options/options.hpp"

namespace {

using namespace velvetreel;

void check_shot_options(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "velvetreel-bench-shots";
    std::filesystem::create_directories(dir);
    std::vector<std::string> args = {"--headless", "--data", bench::data_directory()};
    for (long k = 1; k <= state.range(0); ++k)
        args.insert(args.end(),
                    {"--shot", std::to_string(k) + "=" +
                                   (dir / ("shot-" + std::to_string(k) + ".txt")).string()});
    const std::vector<std::string_view> views(args.begin(), args.end());
    for (auto _ : state) {
        const auto parsed = host::parse_options(views);
        const auto* options = std::get_if<host::Options>(&parsed);
        if (options == nullptr || host::check_before_running(*options)) {
            state.SkipWithError("the options were refused");
            break;
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(check_shot_options)->Arg(100)->Arg(2'000)->Unit(benchmark::kMillisecond);

}  // namespace
