// The window's picture on the processor: one whole 1440 x 1080 picture (the 4:3 picture of a
// 1920 x 1080 screen) through the sharp scaler and through the CRT look; and the window's drawing
// through a whole show (what changed found, converted and scaled at every refresh), against the
// same show run without it and against the same show with every picture drawn whole.
#include "window_bench.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "host/headless/headless_host.hpp"
#include "host/launch/command_line.hpp"
#include "host/picture/compositor.hpp"
#include "host/picture/crt_filter.hpp"
#include "host/picture/scaler.hpp"
#include "host/picture/screen_picture.hpp"
#include "host/run/forwarding_host.hpp"
#include "pc/render.hpp"

namespace {

using namespace velvetreel;
using host::Size;

constexpr Size screen{pc::screen_width, pc::screen_height};
constexpr Size fullscreen_picture{1440, 1080};

// A picture of the show as the window has it.
std::vector<std::uint32_t> show_picture() {
    bench::Display display;
    std::vector<std::uint32_t> pixels(bench::screen_pixels);
    pc::render_graphics_argb(display.machine.video(), pixels.data());
    return pixels;
}

void scale_whole_picture(benchmark::State& state, host::PictureScaler& scaler) {
    const auto in = show_picture();
    scaler.prepare(screen, fullscreen_picture);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(fullscreen_picture.width) *
                                   fullscreen_picture.height);
    for (auto _ : state) {
        scaler.scale(in.data(), out.data(), fullscreen_picture.width);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void sharp_scaler_1440x1080(benchmark::State& state) {
    host::Scaler scaler(host::Smoothing::sharp);
    scale_whole_picture(state, scaler);
}
BENCHMARK(sharp_scaler_1440x1080)->Unit(benchmark::kMicrosecond);

void crt_filter_1440x1080(benchmark::State& state) {
    host::CrtFilter crt;
    scale_whole_picture(state, crt);
}
BENCHMARK(crt_filter_1440x1080)->Unit(benchmark::kMicrosecond);

// A headless host that, besides, draws every refresh as the window would: what changed found,
// converted, scaled and laid out in a frame of the window's size.
enum class Drawing { none, changes, whole };

class DrawingHost final : public host::ForwardingHost {
  public:
    DrawingHost(host::HeadlessHost& headless, host::Filter filter, Size window,
                const host::Rect& picture, Drawing draw)
        : ForwardingHost(headless),
          frame_(static_cast<std::size_t>(window.width) * window.height),
          window_(window),
          draw_(draw) {
        compositor_.set_layout(window, picture, filter);
    }
    void refresh(pc::Machine& machine) override {
        ForwardingHost::refresh(machine);
        if (draw_ == Drawing::none || machine.video().generation() == generation_) return;
        generation_ = machine.video().generation();
        const auto& changes = screen_.update(machine.video(), true);
        compositor_.draw({frame_.data(), window_.width, window_}, screen_, changes, {},
                         draw_ == Drawing::whole);
    }

  private:
    host::ScreenPicture screen_;
    host::Compositor compositor_;
    std::vector<std::uint32_t> frame_;
    Size window_;
    Drawing draw_;
    std::uint64_t generation_ = 0;
};

// The show steered a little, with the help box, to the end of its closing titles.
const std::vector<std::string> drawn_show_keys = {
    "--keys", "wait:Enter 30:X 60:Z 300:? wait:Enter 600:C 1500:Esc"};

// The emulated seconds of the drawn show, for the share of a core.
double emulated_seconds_of_show = 0;

void window_drawing(benchmark::State& state) {
    const auto filter = static_cast<host::Filter>(state.range(0));
    const bool fullscreen = state.range(1) != 0;
    const auto draw = static_cast<Drawing>(state.range(2));
    std::vector<std::string> args = bench::show_options();
    args.insert(args.end(), drawn_show_keys.begin(), drawn_show_keys.end());
    const std::vector<std::string_view> views(args.begin(), args.end());
    const auto parsed = host::parse_options(views);
    const host::Options options = std::get<host::Options>(parsed);
    const Size window = fullscreen ? Size{1920, 1080} : Size{960, 720};
    const host::Rect picture =
        fullscreen ? host::Rect{240, 0, 1440, 1080} : host::Rect{0, 0, 960, 720};
    for (auto _ : state) {
        std::ostringstream out, err;
        host::HeadlessHost headless(options, out, err);
        DrawingHost drawing(headless, filter, window, picture, draw);
        pc::Machine machine(host::machine_config(headless.options()), drawing);
        flow::run_program(machine, host::program_config(headless.options(),
                                                        host::Environment::of_this_process()));
        emulated_seconds_of_show = static_cast<double>(machine.now_ns()) / 1e9;
    }
}
BENCHMARK(window_drawing)
    ->ArgNames({"filter", "fullscreen", "draw"})
    ->Args({0, 0, 0})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace velvetreel::bench {

FigureSection window_figures(const std::function<double(const std::string&)>& ns) {
    FigureSection section{
        "The window's picture on one core (its drawing, headless, the X server aside)", {}};
    const double sharp = ns("sharp_scaler_1440x1080");
    const double crt = ns("crt_filter_1440x1080");
    section.rows.push_back({"CRT look / sharp scaler, one 1440 x 1080 picture",
                            format("%.2f", crt / sharp),
                            format("%.2f ms", crt / 1e6) + " vs " + format("%.2f ms", sharp / 1e6),
                            "<= 3", measured(crt / sharp), crt <= 3 * sharp});
    // The drawing's cost over the show, as a share of a core over the show's emulated time,
    // and against drawing every picture whole.
    const double bare = ns("window_drawing/filter:0/fullscreen:0/draw:0");
    static constexpr const char* names[] = {"nearest", "sharp", "linear", "crt"};
    for (const int fullscreen : {0, 1}) {
        for (int filter = 0; filter < 4; ++filter) {
            const std::string name = "window_drawing/filter:" + std::to_string(filter) +
                                     "/fullscreen:" + std::to_string(fullscreen) + "/draw:";
            const double drawn = ns(name + "1") - bare;
            const double whole = ns(name + "2") - bare;
            const double share = drawn / 1e9 / emulated_seconds_of_show * 100;
            section.rows.push_back(
                {std::string("drawing, ") + (fullscreen ? "1920 x 1080 " : "960 x 720 ") +
                     names[filter] + " / every picture whole",
                 format("%.3f", drawn / whole),
                 format("%.0f ms", drawn / 1e6) + " vs " + format("%.0f ms", whole / 1e6) + ", " +
                     format("%.3f %% of a core", share),
                 "<= 0.25", measured(drawn / whole), drawn <= 0.25 * whole});
        }
    }
    return section;
}

}  // namespace velvetreel::bench
