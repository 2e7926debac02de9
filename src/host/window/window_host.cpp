#include "host/window/window_host.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "host/signals.hpp"
#include "host/window/icon.hpp"
#include "host/window/keys.hpp"
#include "pc/machine.hpp"

namespace velvetreel::host::window {

namespace {

constexpr const char* title = "velvetreel";
constexpr const char* recording_title = "velvetreel [REC]";
// Room left on the desktop for the window's frame and title bar.
constexpr int window_frame_allowance = 64;
// The text cursor blinks as the adapter blinks it: 16 refreshes on, 16 off.
constexpr int cursor_blink_refreshes = 16;
// Unpaced (--machine-speed max), events are still read this often, and the screen shown at
// most at the display's own rate.
constexpr std::int64_t unpaced_event_interval_ns = 5'000'000;

std::int64_t wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string sdl_error() {
    const char* text = SDL_GetError();
    return (text != nullptr && *text != '\0') ? text : "unknown reason";
}

std::uint32_t argb(const pc::Rgb& colour) {
    return 0xFF000000u | (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) |
           std::uint32_t{colour.b};
}

// Whether an OpenGL renderer is really a rasteriser running on the processor (Mesa's llvmpipe
// and softpipe, as on a server or a virtual display without a GPU).
bool renders_on_the_cpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
        std::string_view(info.name).substr(0, 6) != "opengl")
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (get_string == nullptr) return false;
    constexpr unsigned int gl_renderer = 0x1F01;
    const unsigned char* name = get_string(gl_renderer);
    if (name == nullptr) return false;
    const std::string_view text(reinterpret_cast<const char*>(name));
    return text.find("llvmpipe") != std::string_view::npos ||
           text.find("softpipe") != std::string_view::npos ||
           text.find("Software Rasterizer") != std::string_view::npos;
}

}  // namespace

std::unique_ptr<WindowHost> WindowHost::open(const Options& options, std::string& error) {
    std::unique_ptr<WindowHost> host(new WindowHost(options));
    if (!host->create(error)) return nullptr;
    return host;
}

WindowHost::WindowHost(const Options& options)
    : Session(options),
      pixels_(static_cast<std::size_t>(pc::text_image_width) * pc::text_image_height),
      bell_(options.sound) {}

WindowHost::~WindowHost() {
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    if (text_texture_ != nullptr) SDL_DestroyTexture(text_texture_);
    if (graphics_texture_ != nullptr) SDL_DestroyTexture(graphics_texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowHost::create(std::string& error) {
    // Ctrl+C and SIGTERM are the hosts' own business, not turned into window events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The software renderer draws straight into the window's own framebuffer, not through a
    // second, OpenGL renderer behind it (which on a machine without a GPU costs far more).
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    const bool driver_chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
    if (!driver_chosen && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        error = "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = "cannot open a window: " + sdl_error();
        return false;
    }
    video_started_ = true;
    // Without a display SDL falls back on drivers that draw nowhere: a show nobody can see,
    // waiting for a key nobody can press.
    if (const char* driver = SDL_GetCurrentVideoDriver();
        !driver_chosen && driver != nullptr &&
        (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy")) {
        error = "cannot open a window: no display to show it on";
        return false;
    }

    Size desktop;
    if (SDL_Rect usable; SDL_GetDisplayUsableBounds(0, &usable) == 0)
        desktop = {usable.w, std::max(1, usable.h - window_frame_allowance)};
    const Size size = initial_window_size(options().scale, options().aspect, desktop);
    fullscreen_ = options().fullscreen;
    Uint32 window_flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen_) window_flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                               size.height, window_flags);
    if (window_ == nullptr) {
        error = "cannot open a window: " + sdl_error();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, pc::screen_width / 2, pc::screen_height / 2);
    set_window_icon(window_);

    const Uint32 vsync = options().vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE | vsync);
    if (renderer_ != nullptr && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr &&
        renders_on_the_cpu(renderer_)) {
        // OpenGL emulated on the processor costs several times what SDL's own software
        // renderer does for the same picture.
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (renderer_ == nullptr)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | vsync);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, vsync);
    if (renderer_ == nullptr) {
        error = "cannot draw in a window: " + sdl_error();
        return false;
    }
    if (SDL_RendererInfo info{}; SDL_GetRendererInfo(renderer_, &info) == 0)
        software_renderer_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    graphics_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          pc::screen_width, pc::screen_height);
    text_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          pc::text_image_width, pc::text_image_height);
    if (graphics_texture_ == nullptr || text_texture_ == nullptr) {
        error = "cannot draw in a window: " + sdl_error();
        return false;
    }
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    SDL_StartTextInput();
    update_title();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
}

void WindowHost::refresh(pc::Machine& machine) {
    const bool paced = !options().machine_speed_max;
    const std::int64_t now = wall_ns();
    if (paced || now - last_pump_wall_ns_ >= unpaced_event_interval_ns) {
        last_pump_wall_ns_ = now;
        pump_events(machine);
    }
    if (screen_changed(machine) &&
        (paced || now - last_present_wall_ns_ >= pc::Machine::refresh_period_ns))
        present(machine);
    record_refresh(machine);
    if (paced && !machine.quit_requested()) hold_to_wall_time(machine);
}

void WindowHost::idle(pc::Machine& machine) {
    pump_events(machine);
    if (machine.quit_requested()) return;
    if (std::string why; type_wait_item(machine, why)) return;
    // Let a refresh pass: refresh() shows the screen and, paced, sleeps until it is due.
    machine.spend(pc::Machine::refresh_period_ns);
    if (!options().machine_speed_max || machine.quit_requested() || machine.key_waiting()) return;
    // Unpaced there is nothing to sleep against: wait for the viewer instead of spinning.
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(pc::Machine::refresh_period_ns / 1'000'000)))
        handle_event(machine, event);
}

void WindowHost::beep(pc::Machine&) {
    bell_.ring();
}

void WindowHost::program_ended(pc::Machine& machine, int exit_status) {
    Session::program_ended(machine, exit_status);
    bell_.let_finish();
    if (window_ != nullptr) SDL_HideWindow(window_);
}

void WindowHost::pump_events(pc::Machine& machine) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle_event(machine, event);
    check_for_stop(machine);
}

void WindowHost::handle_event(pc::Machine& machine, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            machine.request_quit();
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                machine.request_quit();
            else
                redraw_needed_ = true;  // resized, exposed, restored, focus: show it again
            break;
        case SDL_KEYDOWN:
            handle_key_down(machine, event.key);
            break;
        case SDL_TEXTINPUT:
            for_each_text_keystroke(event.text.text,
                                    [&](pc::Keystroke key) { machine.type_key(key); });
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            redraw_needed_ = true;
            break;
        default:
            break;
    }
}

void WindowHost::handle_key_down(pc::Machine& machine, const SDL_KeyboardEvent& key) {
    const HostAction action = host_action_for(key.keysym.sym, key.keysym.mod);
    if (action != HostAction::none) {
        if (key.repeat != 0) return;  // a held host key acts once
        switch (action) {
            case HostAction::toggle_fullscreen:
                toggle_fullscreen();
                break;
            case HostAction::take_screenshot:
                for (const auto& path : take_screenshot(machine))
                    std::cout << path.string() << '\n';
                std::cout.flush();
                break;
            case HostAction::toggle_recording:
                toggle_recording(machine);
                update_title();
                break;
            case HostAction::none:
                break;
        }
        return;
    }
    // Held keys repeat as the PC's typematic does: every repeat is one more keystroke.
    if (const auto keystroke = keystroke_for_key(key.keysym.sym, key.keysym.mod))
        machine.type_key(*keystroke);
}

void WindowHost::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    redraw_needed_ = true;
}

void WindowHost::update_title() {
    shown_recording_ = recording();
    SDL_SetWindowTitle(window_, shown_recording_ ? recording_title : title);
}

void WindowHost::hold_to_wall_time(pc::Machine& machine) {
    for (;;) {
        const std::int64_t wait = pacer_.wait_ns(machine.now_ns(), wall_ns());
        if (wait <= 0 || machine.quit_requested()) return;
        const int wait_ms = static_cast<int>(std::clamp<std::int64_t>(
            (wait + 999'999) / 1'000'000, 1, pc::Machine::refresh_period_ns / 1'000'000 + 1));
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, wait_ms)) {
            handle_event(machine, event);
            pump_events(machine);
        } else {
            check_for_stop(machine);
        }
    }
}

void WindowHost::check_for_stop(pc::Machine& machine) {
    if (quit_signalled() && !machine.quit_requested()) machine.request_quit();
    if (recording() != shown_recording_) update_title();
}

bool WindowHost::blink_on_at(std::int64_t emulated_ns) {
    return (emulated_ns / (cursor_blink_refreshes * pc::Machine::refresh_period_ns)) % 2 == 0;
}

bool WindowHost::screen_changed(const pc::Machine& machine) const {
    const pc::Video& video = machine.video();
    const bool text = video.mode() == pc::VideoMode::text;
    if (redraw_needed_ || video.generation() != shown_generation_ || text != shown_text_mode_)
        return true;
    return text && video.cursor_shown() && blink_on_at(machine.now_ns()) != shown_blink_on_;
}

bool WindowHost::upload_screen(const pc::Video& video, bool blink_on) {
    const bool text = video.mode() == pc::VideoMode::text;
    if (text) {
        pc::render_screen(video, text_image_, blink_on);
        std::array<std::uint32_t, pc::colour_count> colours{};
        for (std::size_t i = 0; i < colours.size(); ++i)
            colours[i] = argb(text_image_.palette[i]);
        const std::size_t count = std::min(text_image_.pixels.size(), pixels_.size());
        for (std::size_t i = 0; i < count; ++i)
            pixels_[i] = colours[text_image_.pixels[i] & 0x0F];
    } else {
        pc::render_graphics_argb(video, pixels_.data());
    }
    // A page written with what it already held looks the same: nothing to send or scale.
    if (!redraw_needed_ && text == shown_text_mode_ && pixels_ == shown_pixels_) return false;
    shown_pixels_ = pixels_;
    const int width = text ? pc::text_image_width : pc::screen_width;
    SDL_UpdateTexture(text ? text_texture_ : graphics_texture_, nullptr, pixels_.data(),
                      width * static_cast<int>(sizeof(std::uint32_t)));
    return true;
}

SDL_Texture* WindowHost::prescaled_texture(Size size) {
    if (prescaled_ != nullptr && prescaled_size_ == size) return prescaled_;
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   size.width, size.height);
    prescaled_size_ = prescaled_ != nullptr ? size : Size{};
    if (prescaled_ != nullptr) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    return prescaled_;
}

SDL_Texture* WindowHost::scaled_texture(Size size) {
    if (scaled_ != nullptr && scaled_size_ == size) return scaled_;
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                size.width, size.height);
    scaled_size_ = scaled_ != nullptr ? size : Size{};
    return scaled_;
}

bool WindowHost::scale_on_processor(const Rect& picture, Size source) {
    const Size size{picture.width, picture.height};
    SDL_Texture* texture = scaled_texture(size);
    if (texture == nullptr) return false;
    void* pixels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch_bytes) != 0) return false;
    scaler_.prepare(source, size);
    scaler_.scale(pixels_.data(), static_cast<std::uint32_t*>(pixels),
                  pitch_bytes / static_cast<int>(sizeof(std::uint32_t)));
    SDL_UnlockTexture(texture);
    return true;
}

void WindowHost::present(const pc::Machine& machine) {
    const pc::Video& video = machine.video();
    const bool text = video.mode() == pc::VideoMode::text;
    const bool blink_on = blink_on_at(machine.now_ns());
    if (!upload_screen(video, blink_on)) {
        shown_generation_ = video.generation();
        shown_blink_on_ = blink_on;
        return;
    }

    Size output;
    SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
    const PictureShape shape =
        text ? text_shape(options().aspect) : graphics_shape(options().aspect);
    const Rect picture = fit_picture(output, shape, options().integer_scale);
    if (picture.width <= 0 || picture.height <= 0) {
        // Minimised: nothing to draw on; restoring the window asks for the picture again.
        shown_generation_ = video.generation();
        shown_text_mode_ = text;
        shown_blink_on_ = blink_on;
        redraw_needed_ = false;
        return;
    }
    SDL_Texture* source = text ? text_texture_ : graphics_texture_;

    Filter filter = options().filter;
    if (options().integer_scale || whole_multiple(picture, shape.source)) filter = Filter::nearest;
    if (filter == Filter::sharp && !SDL_RenderTargetSupported(renderer_)) filter = Filter::nearest;

    SDL_Texture* shown = source;
    SDL_SetTextureScaleMode(source,
                            filter == Filter::nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    if (filter == Filter::sharp && software_renderer_ &&
        scale_on_processor(picture, shape.source)) {
        shown = scaled_;
    } else if (filter == Filter::sharp) {
        const Size factors = prescale_factors(picture, shape.source);
        if (factors.width > 1 || factors.height > 1) {
            const Size size{shape.source.width * factors.width,
                            shape.source.height * factors.height};
            if (SDL_Texture* enlarged = prescaled_texture(size);
                enlarged != nullptr && SDL_SetRenderTarget(renderer_, enlarged) == 0) {
                SDL_SetTextureScaleMode(source, SDL_ScaleModeNearest);
                SDL_RenderCopy(renderer_, source, nullptr, nullptr);
                SDL_SetRenderTarget(renderer_, nullptr);
                shown = enlarged;
            }
        }
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
    SDL_RenderCopy(renderer_, shown, nullptr, &target);
    SDL_RenderPresent(renderer_);

    shown_generation_ = video.generation();
    shown_text_mode_ = text;
    shown_blink_on_ = blink_on;
    redraw_needed_ = false;
    last_present_wall_ns_ = wall_ns();
    ++presents_;
}

}  // namespace velvetreel::host::window
