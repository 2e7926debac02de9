#include "host/window/window_host.hpp"
#include "host/window/window_support.hpp"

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
#include "host/window/display_loss.hpp"
#include "host/window/gpu.hpp"
#include "host/window/icon.hpp"
#include "host/window/keys.hpp"
#include "pc/machine.hpp"

namespace velvetreel::host::window {

namespace {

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
    // A lost display has nothing to take down: its connection may be dead.
    if (display_lost_) return;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowHost::start_video(std::string& error) {
    // Ctrl+C and SIGTERM are the hosts' own business, not turned into window events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The window's framebuffer is the window system's own, not a texture of a renderer that
    // SDL would make for it.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // The class a dock matches the window to its desktop entry by (SDL's own default is the
    // program's file name), unless the user names another.
    setenv("SDL_VIDEO_X11_WMCLASS", window_class, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", window_class, 0);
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
    return true;
}

bool WindowHost::create(std::string& error) {
    if (!start_video(error)) return false;
    Size desktop;
    if (SDL_Rect usable; SDL_GetDisplayUsableBounds(0, &usable) == 0)
        desktop = {usable.w, std::max(1, usable.h - window_frame_allowance)};
    const Size size = initial_window_size(options().scale, aspect_, desktop);
    fullscreen_ = options().fullscreen;
    Uint32 window_flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen_) window_flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.width, size.height, window_flags);
    if (window_ == nullptr) {
        error = "cannot open a window: " + sdl_error();
        return false;
    }
    title_ = window_title;
    watch_for_lost_display(window_);
    SDL_SetWindowMinimumSize(window_, pc::screen_width / 2, pc::screen_height / 2);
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

bool WindowHost::paced() const {
    return !display_lost_ && !options().machine_speed_max &&
           !(fast_forward_ && options().fast_forward_max);
}

void WindowHost::refresh(pc::Machine& machine) {
    const bool paced = this->paced();
    const std::int64_t now = wall_ns();
    // The window system is asked for events every few milliseconds, not at every refresh:
    // each asking costs calls into the kernel.
    if (display_lost_ || now - last_pump_wall_ns_ >= unpaced_event_interval_ns ||
        SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE)
        pump_events(machine);
    type_due_time_items(machine);
    if (!waiting_ && !paused_) type_overdue_keys(machine);
    // A pause asked in the start-up, whose screen is black, begins with the show's first frame.
    if (pause_requested_ && !waiting_ && !in_the_show(machine) && !in_start_up(machine))
        hold_paused(machine);
    // At the normal pace every change is shown at its moment; faster, at most at the display's
    // own rate.
    bool drawn = false;
    if ((paced && !fast_forward_) || now - last_present_wall_ns_ >= pc::Machine::refresh_period_ns)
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
    if (window_ != nullptr && !display_lost_) SDL_HideWindow(window_);
}

void WindowHost::set_pause(bool paused) {
    paused_ = paused;
    pause_requested_ = false;
    messages_.set_status(Messages::Lasting::pause, paused ? "Paused" : "");
    if (paused && fast_forward_) end_fast_forward();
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
    if (!display_lost_ && SDL_WaitEventTimeout(&event, static_cast<int>(wait / 1'000'000)))
        handle_event(machine, event);
    pump_events(machine);
}

void WindowHost::hold_to_wall_time(pc::Machine& machine) {
    for (;;) {
        const std::int64_t wait = pacer_.wait_ns(machine.now_ns(), wall_ns());
        if (wait <= 0 || machine.quit_requested() || !paced()) return;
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
    check_display(machine);
    if (quit_signalled() && !machine.quit_requested() && !quit_held()) quit(machine);
    if (recording() != shown_recording_) update_title();
}

void WindowHost::check_display(pc::Machine& machine) {
    if (display_lost_ || display_loss().empty()) return;
    display_lost_ = true;
    warn("lost the display: " + display_loss() +
         "; the show was ended there, its recordings and session written");
    mark_failure();
    if (!machine.quit_requested() && !quit_held()) quit(machine);
}

}  // namespace velvetreel::host::window
