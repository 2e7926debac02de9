// How long the picture tool takes to read the scene, and to refuse a PNG of a megabyte whose
// image data would inflate to a gigabyte: the refusal costs about what reading a real scene does
// (both inflate some 64 KB), where inflating it all took two seconds.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_support.hpp"
#include "picture_format.hpp"
#include "png_fixtures.hpp"

namespace {

using namespace velvetreel;

void read_scene_png(benchmark::State& state) {
    const auto bytes =
        picture::read_file_bytes(std::filesystem::path(bench::data_directory()) / "scene.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(picture::decode_png(bytes, "scene.png"));
}
BENCHMARK(read_scene_png)->Unit(benchmark::kMicrosecond);

void refuse_inflating_png(benchmark::State& state) {
    const auto bytes = testing::png_with_image_data(std::uint64_t{1} << 30);
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(picture::decode_png(bytes, "bomb.png"));
            state.SkipWithError("the PNG was accepted");
        } catch (const picture::PictureError&) {
        }
    }
}
BENCHMARK(refuse_inflating_png)->Unit(benchmark::kMicrosecond);

}  // namespace
