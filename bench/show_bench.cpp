// The real program, headless and unpaced, in this process: whole runs of N frames. The cost of
// one frame is the difference of two such runs over the difference of their frames, so the
// start-up (notice, picture load) drops out.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "host/launch/command_line.hpp"

namespace {

using namespace velvetreel;

void show_frames(benchmark::State& state) {
    std::vector<std::string> args = bench::show_options();
    args.insert(args.end(),
                {"--keys", "wait:Enter", "--max-frames", std::to_string(state.range(0))});
    const std::vector<std::string_view> views(args.begin(), args.end());
    for (auto _ : state) {
        std::ostringstream out, err;
        const int status = host::run_command_line(views, out, err, nullptr);
        if (status != 0 || !err.str().empty()) {
            state.SkipWithError(("the run failed: " + err.str()).c_str());
            break;
        }
    }
    state.counters["frames"] = static_cast<double>(state.range(0));
}
BENCHMARK(show_frames)->Arg(1)->Arg(20'001)->Unit(benchmark::kMillisecond);

}  // namespace
