// How fast the emulated display's whole-page and sprite operations run on this host, each beside
// a plain 32 KB copy between two page-aligned buffers measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "display/screen.hpp"
#include "pc/machine.hpp"
#include "pc/render.hpp"

namespace {

using namespace velvetreel;

class QuietHost : public pc::Host {
  public:
    void refresh(pc::Machine&) override {}
    void idle(pc::Machine& machine) override { machine.request_quit(); }
    void beep(pc::Machine&) override {}
};

struct Display {
    QuietHost host;
    pc::Machine machine{pc::MachineConfig{}, host};
    display::Screen screen{machine};

    Display() {
        screen.set_screen_mode(7, 0, 0);
        std::mt19937 random{1989};
        for (std::size_t i = 0; i < pc::plane_count * pc::plane_bytes; ++i)
            machine.video().plane(0)[i] = static_cast<std::uint8_t>(random());
    }
};

constexpr std::size_t page_size = pc::plane_count * pc::page_bytes;  // 32 KB

struct FreeAligned {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using AlignedBlock = std::unique_ptr<std::uint8_t[], FreeAligned>;

AlignedBlock aligned_block(std::size_t bytes) {
    return AlignedBlock{static_cast<std::uint8_t*>(std::aligned_alloc(4096, bytes))};
}

void memcpy_32k(benchmark::State& state) {
    auto source = aligned_block(page_size);
    auto target = aligned_block(page_size);
    std::memset(source.get(), 0x5A, page_size);
    for (auto _ : state) {
        std::memcpy(target.get(), source.get(), page_size);
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_size));
}
BENCHMARK(memcpy_32k);

void copy_page(benchmark::State& state) {
    Display display;
    for (auto _ : state) {
        display.screen.copy_page(0, 7);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_size));
}
BENCHMARK(copy_page);

void put_sprite_37x18(benchmark::State& state) {
    Display display;
    std::vector<std::uint16_t> sprite(display::sprite_bytes_needed(37, 18) / 2);
    display.screen.grab_sprite(105, 34, 141, 51, sprite);
    for (auto _ : state) {
        display.screen.put_sprite(79, 90, sprite);  // an x inside a byte: shifted, masked edges
        benchmark::ClobberMemory();
    }
}
BENCHMARK(put_sprite_37x18);

void fill_box_whole_screen(benchmark::State& state) {
    Display display;
    int attribute = 0;
    for (auto _ : state) {
        display.screen.fill_box(0, 0, 319, 199, attribute);
        attribute = (attribute + 1) & 15;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fill_box_whole_screen);

void fill_box_unaligned(benchmark::State& state) {
    Display display;
    for (auto _ : state) {
        display.screen.fill_box(3, 5, 316, 194, 9);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fill_box_unaligned);

void render_graphics_argb(benchmark::State& state) {
    Display display;
    std::vector<std::uint32_t> pixels(pc::screen_width * pc::screen_height);
    for (auto _ : state) {
        pc::render_graphics_argb(display.machine.video(), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(render_graphics_argb);

void render_graphics_argb_reference(benchmark::State& state) {
    Display display;
    std::vector<std::uint32_t> pixels(pc::screen_width * pc::screen_height);
    for (auto _ : state) {
        pc::render_graphics_argb_reference(display.machine.video(), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(render_graphics_argb_reference);

}  // namespace

BENCHMARK_MAIN();
