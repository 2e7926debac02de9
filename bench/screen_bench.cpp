// How fast the emulated display's whole-page and sprite operations run on this host, each beside
// a plain pass over the same bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_support.hpp"
#include "pc/render.hpp"

namespace {

using namespace velvetreel;
using bench::Display;
using bench::page_size;
using bench::screen_pixels;

// The bound of copy_page: the same 32,768 bytes between two 4,096-aligned buffers.
void memcpy_32k(benchmark::State& state) {
    auto source = bench::aligned_block(page_size);
    auto target = bench::aligned_block(page_size);
    std::memset(source.get(), 0x5A, page_size);
    for (auto _ : state) {
        std::memcpy(target.get(), source.get(), page_size);
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_size));
}
BENCHMARK(memcpy_32k);

// The bound of copy_page as display memory lays a page out: four copies of 8,192 bytes, one in
// each plane, the planes 64 KB apart (so the four sources share their cache sets, as they do
// in the emulated memory).
void memcpy_four_8k_64k_apart(benchmark::State& state) {
    constexpr std::size_t plane = pc::plane_bytes;
    auto memory = bench::aligned_block(pc::plane_count * plane);
    std::memset(memory.get(), 0x5A, pc::plane_count * plane);
    for (auto _ : state) {
        for (std::size_t k = 0; k < pc::plane_count; ++k)
            std::memcpy(memory.get() + k * plane + 7 * pc::page_bytes, memory.get() + k * plane,
                        pc::page_bytes);
        benchmark::DoNotOptimize(memory.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_size));
}
BENCHMARK(memcpy_four_8k_64k_apart);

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

// The bound of the window's picture: one plain pass writing its 64,000 pixels, 256,000 bytes.
void plain_pass_256k(benchmark::State& state) {
    std::vector<std::uint32_t> pixels(screen_pixels);
    std::uint32_t colour = 0xFF000000u;
    for (auto _ : state) {
        std::uint32_t* out = pixels.data();
        benchmark::DoNotOptimize(colour);
        for (std::size_t i = 0; i < screen_pixels; ++i)
            out[i] = colour;
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        ++colour;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * screen_pixels * 4));
}
BENCHMARK(plain_pass_256k);

void render_graphics_argb(benchmark::State& state) {
    Display display;
    std::vector<std::uint32_t> pixels(screen_pixels);
    for (auto _ : state) {
        pc::render_graphics_argb(display.machine.video(), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * screen_pixels * 4));
}
BENCHMARK(render_graphics_argb);

void render_graphics_argb_portable(benchmark::State& state) {
    Display display;
    std::vector<std::uint32_t> pixels(screen_pixels);
    for (auto _ : state) {
        pc::render_graphics_argb_portable(display.machine.video(), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * screen_pixels * 4));
}
BENCHMARK(render_graphics_argb_portable);

void render_graphics_argb_reference(benchmark::State& state) {
    Display display;
    std::vector<std::uint32_t> pixels(screen_pixels);
    for (auto _ : state) {
        pc::render_graphics_argb_reference(display.machine.video(), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(render_graphics_argb_reference);

}  // namespace
