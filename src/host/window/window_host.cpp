#include "host/window/window_host.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

#include <poll.h>

#include "host/options/key_script.hpp"
#include "host/system/signals.hpp"
#include "host/system/text_util.hpp"
#include "host/window/gpu.hpp"
#include "host/window/icon.hpp"
#include "host/window/keys.hpp"
#include "pc/machine.hpp"

namespace velvetreel::host::window {

namespace {

constexpr const char* title = "velvetreel";
// Room left on the desktop for the window's frame and title bar.
constexpr int window_frame_allowance = 64;
// Unpaced (--machine-speed max, fast-forward), events are still read this often, and the
// screen shown at most at the display's own rate.
constexpr std::int64_t unpaced_event_interval_ns = 5'000'000;
// How far emulated time may run ahead of the wall clock while the screen does not change.
constexpr std::int64_t lookahead_ns = 100'000'000;
// The longest sleep on the window system's connection; a signal cuts it short.
constexpr std::int64_t longest_sleep_ns = 500'000'000;
// However long the window waits for something through SDL, it looks at the signals this often.
constexpr std::int64_t longest_event_wait_ns = 100'000'000;
// Fits across the default window at the font's own size.
constexpr const char* keys_line =
    "Alt+Enter fullscreen  Ctrl+F5 shot  Ctrl+F7 record  Pause  Alt+F12 fast  Ctrl+F8 mute  "
    "Ctrl+F11 4:3  Ctrl+F12 filter";

std::int64_t wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string sdl_error() {
    const char* text = SDL_GetError();
    return (text != nullptr && *text != '\0') ? text : "unknown reason";
}

Filter next_filter(Filter filter) {
    switch (filter) {
        case Filter::nearest:
            return Filter::sharp;
        case Filter::sharp:
            return Filter::linear;
        case Filter::linear:
            return Filter::crt;
        case Filter::crt:
            return Filter::nearest;
    }
    return Filter::sharp;
}

// Prints, when VELVETREEL_TIMES is set, the wall clock of a moment for scripts/bench-window.
void report_time(const char* what) {
    if (std::getenv("VELVETREEL_TIMES") == nullptr) return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::fprintf(stderr, "velvetreel: %s at %.6f s\n", what,
                 std::chrono::duration<double>(now).count());
}

std::string running_time(std::int64_t ns) {
    const std::int64_t seconds = std::max<std::int64_t>(0, ns / 1'000'000'000);
    char text[32];
    std::snprintf(text, sizeof text, "REC %lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace

std::unique_ptr<WindowHost> WindowHost::open(const Options& options, std::string& error) {
    std::unique_ptr<WindowHost> host(new WindowHost(options));
    if (!host->create(error)) return nullptr;
    return host;
}

WindowHost::WindowHost(const Options& options)
    : CaptureSession(options),
      messages_(options.messages),
      bell_(options.sound),
      filter_(options.filter),
      aspect_(options.aspect) {}

WindowHost::~WindowHost() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowHost::create(std::string& error) {
    // Ctrl+C and SIGTERM are the hosts' own business, not turned into window events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The window's framebuffer is the window system's own, not a texture of a renderer that
    // SDL would make for it.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    const bool driver_chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
    if (!driver_chosen && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        error = "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
#endif
    // With no session bus to talk to, SDL's D-Bus library would start a program to make one
    // (a process, and milliseconds of the start-up); there is nothing on such a bus for it.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velvetreel-no-session-bus", 0);
    // The PC takes printable ASCII only, which every keyboard types without composing: the X
    // input method need not read the locale's table of compose sequences (milliseconds of the
    // start-up).
    if (std::getenv("XCOMPOSEFILE") == nullptr) setenv("XCOMPOSEFILE", "/dev/null", 0);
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
    const Size size = initial_window_size(options().scale, aspect_, desktop);
    fullscreen_ = options().fullscreen;
    Uint32 window_flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen_) window_flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                               size.height, window_flags);
    if (window_ == nullptr) {
        error = "cannot open a window: " + sdl_error();
        return false;
    }
    title_ = title;
    SDL_SetWindowMinimumSize(window_, pc::screen_width / 2, pc::screen_height / 2);
    set_window_icon(window_);
    set_window_icon(window_);

    // The renderer is decided on before any is made: the software path needs none at all.
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool on_processor =
        asked != nullptr ? SDL_strcasecmp(asked, "software") == 0 : !gpu_renders(window_);
    if (!on_processor && !create_renderer(error)) return false;
    if (on_processor && SDL_GetWindowSurface(window_) == nullptr) {
        error = "cannot draw in a window: " + sdl_error();
        return false;
    }
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    SDL_StartTextInput();
    event_descriptor_ = event_descriptor(window_);
    if (options().record) recording_started_ns_ = 0;
    update_title();
    return true;
}

bool WindowHost::create_renderer(std::string& error) {
    const Uint32 vsync = options().vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    renderer_ = SDL_CreateRenderer(window_, -1, vsync);
    if (renderer_ == nullptr) {
        error = "cannot draw in a window: " + sdl_error();
        return false;
    }
    return true;
}

// --- The program's calls ------------------------------------------------------------------

void WindowHost::refresh(pc::Machine& machine) {
    const bool paced = !options().machine_speed_max && !fast_forward_;
    const std::int64_t now = wall_ns();
    // The window system is asked for events every few milliseconds, not at every refresh:
    // each asking costs calls into the kernel.
    if (now - last_pump_wall_ns_ >= unpaced_event_interval_ns ||
        SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE)
        pump_events(machine);
    type_due_time_items(machine);
    if (!waiting_ && !paused_) type_overdue_keys(machine);
    if (pause_requested_ && !waiting_ && !in_the_show(machine)) hold_paused(machine);
    bool drawn = false;
    if (paced || now - last_present_wall_ns_ >= pc::Machine::refresh_period_ns)
        drawn = draw_changes(machine, pc::Machine::cursor_blink_on_at(machine.now_ns()));
    record_refresh(machine);
    if (paced && !machine.quit_requested()) {
        // While the screen stays as it is, emulated time may run a little ahead of the wall
        // clock (the window wakes less often); a change waits for its moment to be shown.
        const std::int64_t ahead = pacer_.wait_ns(machine.now_ns(), wall_ns());
        if (drawn || ahead > lookahead_ns) hold_to_wall_time(machine);
    }
    if (drawn) send_drawn();
}

void WindowHost::idle(pc::Machine& machine) {
    waiting_ = true;
    // Until something answers the wait, emulated time stands still (the cursor blinks on wall
    // time): a wait costs one refresh however long the viewer took, as it does headless, so
    // that the session's emulated moments are the replay's.
    if (!next_item_is_time()) {
        for (;;) {
            pump_events(machine);
            if (quit_held()) {
                drop_held_quit();
                machine.request_quit();
            }
            if (pause_requested_) {
                paused_frame_ = 0;
                set_pause(true);
            }
            if (machine.quit_requested()) break;
            if (!paused_ && (keys_held() || next_item_is_wait())) break;
            const std::int64_t now = wall_ns();
            present(machine, pc::Machine::cursor_blink_on_at(now));
            constexpr std::int64_t blink_ns = pc::Machine::cursor_blink_ns;
            wait_for_event(
                machine, std::min(messages_.next_change_ns(now), (now / blink_ns + 1) * blink_ns));
        }
        pacer_.reset();
    }
    machine.spend(pc::Machine::refresh_period_ns);
    waiting_ = false;
    if (machine.quit_requested() || machine.key_waiting()) return;
    if (std::string why; type_wait_item(machine, why)) return;
    if (keys_held()) type_held_keys(machine, wait_moment());
}

void WindowHost::beep(pc::Machine&) {
    bell_.ring();
}

void WindowHost::frame_starting(pc::Machine& machine, int frame) {
    CaptureSession::frame_starting(machine, frame);
    frame_ = frame;
}

void WindowHost::frame_finished(pc::Machine& machine, int frame) {
    CaptureSession::frame_finished(machine, frame);
    // In the show a pause begins with a frame complete: the screen is the end of that frame.
    if (pause_requested_ && !machine.quit_requested()) hold_paused(machine);
}

void WindowHost::program_ended(pc::Machine& machine, int exit_status) {
    CaptureSession::program_ended(machine, exit_status);
    bell_.let_finish();
    if (window_ != nullptr) SDL_HideWindow(window_);
}

// --- Keys and events ----------------------------------------------------------------------

void WindowHost::quit(pc::Machine& machine) {
    stopped_by_user();
    if (waiting_ || !machine.key_trap_armed()) {
        machine.request_quit();
        return;
    }
    // With F1 armed, a close leaves as F1 does, typed where a key typed now would be: then a
    // session file can say when.
    hold_quit(machine);
}

void WindowHost::pump_events(pc::Machine& machine) {
    last_pump_wall_ns_ = wall_ns();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle_event(machine, event);
    check_for_stop(machine);
}

void WindowHost::handle_event(pc::Machine& machine, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            quit(machine);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    quit(machine);
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    resend_needed_ = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (fast_forward_) host_action(machine, -1);
                    if (options().pause_on_focus_loss && !paused_) {
                        pause_requested_ = true;
                        paused_by_focus_ = true;
                    }
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (paused_by_focus_) {
                        paused_by_focus_ = false;
                        pause_requested_ = false;
                        if (paused_) set_pause(false);
                    }
                    break;
                case SDL_WINDOWEVENT_ENTER:
                case SDL_WINDOWEVENT_LEAVE:
                case SDL_WINDOWEVENT_MOVED:
                case SDL_WINDOWEVENT_TAKE_FOCUS:
                    break;
                default:
                    redraw_needed_ = true;  // resized, restored, shown: show it all again
                    break;
            }
            break;
        case SDL_KEYDOWN:
            handle_key_down(machine, event.key);
            break;
        case SDL_KEYUP:
            if (fast_forward_ && ends_fast_forward(event.key.keysym.sym)) host_action(machine, -1);
            break;
        case SDL_TEXTINPUT:
            for_each_text_keystroke(event.text.text,
                                    [&](pc::Keystroke key) { hold_key(machine, key); });
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            if (texture_ != nullptr) SDL_DestroyTexture(texture_);
            texture_ = nullptr;
            redraw_needed_ = true;
            break;
        default:
            break;
    }
}

void WindowHost::handle_key_down(pc::Machine& machine, const SDL_KeyboardEvent& key) {
    const HostAction action = host_action_for(key.keysym.sym, key.keysym.mod);
    if (action != HostAction::none) {
        if (key.repeat == 0) host_action(machine, static_cast<int>(action));  // held: acts once
        return;
    }
    // Held keys repeat as the PC's typematic does: every repeat is one more keystroke.
    if (const auto keystroke = keystroke_for_key(key.keysym.sym, key.keysym.mod))
        hold_key(machine, *keystroke);
}

// `action` a HostAction, or -1: the fast-forward key let go.
void WindowHost::host_action(pc::Machine& machine, int action) {
    if (action < 0) {
        fast_forward_ = false;
        pacer_.reset();  // on at the normal pace from here, nothing to catch up
        messages_.set_status(Messages::Lasting::fast_forward, "");
        return;
    }
    switch (static_cast<HostAction>(action)) {
        case HostAction::toggle_fullscreen:
            toggle_fullscreen();
            break;
        case HostAction::take_screenshot:
            take_screenshot(machine);
            break;
        case HostAction::toggle_recording:
            if (toggle_recording(machine)) recording_started_ns_ = machine.now_ns();
            update_title();
            break;
        case HostAction::toggle_mute:
            bell_.set_muted(!bell_.muted());
            say(bell_.muted() ? "Muted" : "Sound on");
            break;
        case HostAction::toggle_aspect:
            aspect_ = !aspect_;
            say(aspect_ ? "Shape: 4:3" : "Shape: square pixels");
            redraw_needed_ = true;
            break;
        case HostAction::next_filter:
            filter_ = next_filter(filter_);
            say("Filter: " + std::string(filter_name(filter_)));
            break;
        case HostAction::toggle_pause:
            if (paused_) {
                set_pause(false);
            } else {
                pause_requested_ = !pause_requested_;
            }
            paused_by_focus_ = false;
            break;
        case HostAction::fast_forward:
            if (!paused_) {
                fast_forward_ = true;
                messages_.set_status(Messages::Lasting::fast_forward, "Fast-forward");
            }
            break;
        case HostAction::none:
            break;
    }
}

void WindowHost::take_screenshot(pc::Machine& machine) {
    // The enlargement through the filter in force; by whole pixels where that gives the same.
    const bool text = machine.video().mode() == pc::VideoMode::text;
    const Size source = text ? Size{pc::text_image_width, pc::text_image_height}
                             : Size{pc::screen_width, pc::screen_height};
    const Size size{screenshot_width, screenshot_height};
    const Filter filter = effective_filter(filter_, {0, 0, size.width, size.height}, source);
    ArgbPicture enlarged;
    if (filter != Filter::nearest) {
        ScreenPicture screen;
        screen.update(machine.video(), true);
        Compositor scalers;
        PictureScaler& scaler = scalers.scaler_for(filter);
        scaler.prepare(source, size);
        enlarged = {size.width, size.height,
                    std::vector<std::uint32_t>(static_cast<std::size_t>(size.width) * size.height)};
        scaler.scale(screen.pixels(), enlarged.pixels.data(), size.width);
    }
    for (const auto& path :
         CaptureSession::take_screenshot(machine, filter != Filter::nearest ? &enlarged : nullptr))
        out() << shown_name(path) << '\n';
    out().flush();
}

void WindowHost::tell(const std::string& message) {
    say(message);
}

void WindowHost::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    redraw_needed_ = true;
}

void WindowHost::update_title() {
    shown_recording_ = recording();
    std::string text = title;
    if (shown_recording_) text += " [REC]";
    if (paused_)
        text += paused_frame_ > 0 ? " [paused at frame " + std::to_string(paused_frame_) + "]"
                                  : " [paused]";
    if (text == title_) return;
    title_ = text;
    SDL_SetWindowTitle(window_, title_.c_str());
}

void WindowHost::say(const std::string& text) {
    messages_.say(text, wall_ns());
}

void WindowHost::set_pause(bool paused) {
    paused_ = paused;
    pause_requested_ = false;
    messages_.set_status(Messages::Lasting::pause, paused ? "Paused" : "");
    if (paused && fast_forward_) {
        fast_forward_ = false;
        messages_.set_status(Messages::Lasting::fast_forward, "");
    }
    update_title();
}

void WindowHost::hold_paused(pc::Machine& machine) {
    // The title names the frame only when the pause begins at the end of one.
    paused_frame_ = in_the_show(machine) ? frame_ : 0;
    set_pause(true);
    while (paused_ && !machine.quit_requested() && !quit_held()) {
        present(machine, shown_blink_on_);
        wait_for_event(machine, messages_.next_change_ns(wall_ns()));
    }
    if (paused_) set_pause(false);
    pacer_.reset();
}

void WindowHost::wait_for_event(pc::Machine& machine, std::int64_t deadline_ns) {
    const std::int64_t now = wall_ns();
    const std::int64_t wait =
        std::clamp<std::int64_t>(deadline_ns - now, 1'000'000, longest_event_wait_ns);
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(wait / 1'000'000)))
        handle_event(machine, event);
    pump_events(machine);
}

void WindowHost::hold_to_wall_time(pc::Machine& machine) {
    for (;;) {
        const std::int64_t wait = pacer_.wait_ns(machine.now_ns(), wall_ns());
        if (wait <= 0 || machine.quit_requested() || fast_forward_) return;
        if (event_descriptor_ >= 0) {
            // Asleep on the window system's connection, to the nanosecond: woken by an event,
            // a signal or the time, without asking SDL (each asking is a round of calls into
            // the kernel) and without waking early.
            pollfd connection{event_descriptor_, POLLIN, 0};
            const std::int64_t sleep = std::min(wait, longest_sleep_ns);
            const timespec until{static_cast<time_t>(sleep / 1'000'000'000),
                                 static_cast<long>(sleep % 1'000'000'000)};
            if (ppoll(&connection, 1, &until, nullptr) > 0 ||
                SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
                pump_events(machine);
            else
                check_for_stop(machine);
            continue;
        }
        const int wait_ms = static_cast<int>(std::clamp<std::int64_t>(
            (wait + 999'999) / 1'000'000, 1, longest_event_wait_ns / 1'000'000));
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
    if (quit_signalled() && !machine.quit_requested() && !quit_held()) quit(machine);
    if (recording() != shown_recording_) update_title();
}

// --- The picture --------------------------------------------------------------------------

Rect WindowHost::picture_rect(Size output, bool text) const {
    const PictureShape shape = text ? text_shape(aspect_) : graphics_shape(aspect_);
    return fit_picture(output, shape, options().integer_scale);
}

Frame WindowHost::begin_frame(bool& everything) {
    if (renderer_ != nullptr) {
        Size size;
        if (SDL_GetRendererOutputSize(renderer_, &size.width, &size.height) != 0 ||
            size.width <= 0 || size.height <= 0)
            return {};
        if (texture_ == nullptr || texture_size_ != size) {
            if (texture_ != nullptr) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, size.width, size.height);
            texture_size_ = texture_ != nullptr ? size : Size{};
            everything = true;
            if (texture_ == nullptr) return {};
        }
        if (frame_size_ != size) {
            frame_buffer_.assign(static_cast<std::size_t>(size.width) * size.height, 0);
            frame_size_ = size;
            everything = true;
        }
        return {frame_buffer_.data(), size.width, size};
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return {};
    const Size size{surface->w, surface->h};
    if (surface != surface_ || size != surface_size_) everything = true;
    surface_ = surface;
    surface_size_ = size;
    const Uint32 format = surface->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return {};
        frame_size_ = size;
        return {static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4, size};
    }
    // A framebuffer of another layout: drawn here, converted as it is sent.
    if (frame_size_ != size || frame_buffer_.empty()) {
        frame_buffer_.assign(static_cast<std::size_t>(size.width) * size.height, 0);
        frame_size_ = size;
        everything = true;
    }
    return {frame_buffer_.data(), size.width, size};
}

void WindowHost::send(const std::vector<Rect>& areas) {
    std::vector<SDL_Rect> rects;
    rects.reserve(areas.size());
    for (const Rect& area : areas)
        rects.push_back({area.x, area.y, area.width, area.height});
    if (renderer_ != nullptr) {
        for (const SDL_Rect& rect : rects)
            SDL_UpdateTexture(texture_, &rect,
                              frame_buffer_.data() +
                                  static_cast<std::size_t>(rect.y) * frame_size_.width + rect.x,
                              frame_size_.width * static_cast<int>(sizeof(std::uint32_t)));
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
        return;
    }
    if (!frame_buffer_.empty() && surface_->pixels != nullptr &&
        surface_->format->format != SDL_PIXELFORMAT_RGB888 &&
        surface_->format->format != SDL_PIXELFORMAT_ARGB8888) {
        if (SDL_MUSTLOCK(surface_)) SDL_LockSurface(surface_);
        for (const SDL_Rect& rect : rects) {
            auto* target = static_cast<std::uint8_t*>(surface_->pixels) +
                           static_cast<std::size_t>(rect.y) * surface_->pitch +
                           static_cast<std::size_t>(rect.x) * surface_->format->BytesPerPixel;
            SDL_ConvertPixels(rect.w, rect.h, SDL_PIXELFORMAT_ARGB8888,
                              frame_buffer_.data() +
                                  static_cast<std::size_t>(rect.y) * frame_size_.width + rect.x,
                              frame_size_.width * static_cast<int>(sizeof(std::uint32_t)),
                              surface_->format->format, target, surface_->pitch);
        }
    }
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
}

void WindowHost::resend() {
    if (renderer_ != nullptr) {
        if (texture_ == nullptr) return;
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    } else if (surface_ != nullptr && surface_ == SDL_GetWindowSurface(window_)) {
        SDL_UpdateWindowSurface(window_);
    }
}

void WindowHost::present(const pc::Machine& machine, bool blink_on) {
    if (draw_changes(machine, blink_on)) send_drawn();
}

bool WindowHost::draw_changes(const pc::Machine& machine, bool blink_on) {
    const pc::Video& video = machine.video();
    const bool text = video.mode() == pc::VideoMode::text;
    if (!first_picture_shown_) redraw_needed_ = true;
    const bool screen_moved = redraw_needed_ || video.generation() != shown_generation_ ||
                              text != shown_text_mode_ ||
                              (text && video.cursor_shown() && blink_on != shown_blink_on_);
    // The mark runs with Ctrl+F7's recording, else with the whole run's.
    if (recording())
        messages_.set_status(
            Messages::Lasting::recording,
            running_time(machine.now_ns() - (toggled_recording() ? recording_started_ns_ : 0)));
    else
        messages_.set_status(Messages::Lasting::recording, "");
    const std::int64_t now = wall_ns();
    if (!keys_line_said_) {
        keys_line_said_ = true;
        messages_.say(keys_line, now);
    }
    if (!screen_moved) {
        // Nothing on the screen moved: only the messages may have.
        const std::vector<MessageBox> boxes =
            messages_.layout(frame_size_, compositor_.picture(), now);
        if (boxes == message_boxes_) {
            if (resend_needed_) resend();
            resend_needed_ = false;
            return false;
        }
    }
    bool everything = redraw_needed_;
    const Frame frame = begin_frame(everything);
    if (frame.pixels == nullptr) {
        // Minimised: nothing to draw on; restoring the window asks for the picture again.
        redraw_needed_ = false;
        return false;
    }
    const Rect picture = picture_rect(frame.size, text);
    compositor_.set_layout(frame.size, picture, filter_);
    message_boxes_ = messages_.layout(frame.size, picture, now);
    static const std::vector<Rect> no_changes;
    const std::vector<Rect>& changes = screen_moved ? screen_.update(video, blink_on) : no_changes;
    if (screen_moved) {
        shown_generation_ = video.generation();
        shown_text_mode_ = text;
        shown_blink_on_ = blink_on;
    }
    if (!notice_reported_ && machine.key_waits() >= 1) notice_due_ = true;
    const std::vector<Rect>& areas =
        compositor_.draw(frame, screen_, changes, message_boxes_, everything);
    redraw_needed_ = false;
    if (resend_needed_) {
        // Everything goes again: what the window system lost, and what changed.
        to_send_.assign(1, {0, 0, frame.size.width, frame.size.height});
        resend_needed_ = false;
    } else {
        to_send_ = rectangles_to_send(areas);
    }
    if (to_send_.empty() && renderer_ == nullptr && SDL_MUSTLOCK(surface_))
        SDL_UnlockSurface(surface_);
    return !to_send_.empty();
}

void WindowHost::send_drawn() {
    send(to_send_);
    to_send_.clear();
    last_present_wall_ns_ = wall_ns();
    ++presents_;
    if (!first_picture_shown_) {
        first_picture_shown_ = true;
        report_time("first picture shown");
    }
    if (notice_due_ && !notice_reported_) {
        notice_reported_ = true;
        report_time("notice shown");
    }
    if (present_observer_) present_observer_();
}

std::vector<std::uint32_t> WindowHost::redraw_from_nothing(Size& size) const {
    size = frame_size_;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height);
    Compositor fresh;
    fresh.set_layout(size, compositor_.picture(), filter_);
    fresh.draw({pixels.data(), size.width, size}, screen_, {}, message_boxes_, true);
    return pixels;
}

}  // namespace velvetreel::host::window
