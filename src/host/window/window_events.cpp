// The window host's keys and events: the window system's events, the keys typed into the PC,
// the window's own keys, and what the window says of them.
#include <string>

#include "host/capture/images.hpp"
#include "host/system/text_util.hpp"
#include "host/window/keys.hpp"
#include "host/window/window_host.hpp"
#include "host/window/window_support.hpp"
#include "pc/machine.hpp"

namespace velvetreel::host::window {

// --- Keys and events ----------------------------------------------------------------------

void WindowHost::quit(pc::Machine& machine) {
    // During an idle() wait, or with no key trap armed, the machine is asked to quit at once;
    // otherwise the quit is held among the typed keys.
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
    // Noted before polling, since refresh() counts its interval between event reads from here.
    last_pump_wall_ns_ = wall_ns();
    SDL_Event event;
    while (!display_lost_ && SDL_PollEvent(&event))
        handle_event(machine, event);
    // Runs even when no event came: SDL is told not to handle signals, so a stop signal or a lost
    // display shows up only through this check.
    check_for_stop(machine);
}

// Mostly sets flags that refresh(), idle() and draw_changes() act on later, so an event arriving
// in the middle of a wait does not draw by itself.
void WindowHost::handle_event(pc::Machine& machine, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            quit(machine);
            break;
        case SDL_WINDOWEVENT:
            if (!mapped_ && (event.window.event == SDL_WINDOWEVENT_SHOWN ||
                             event.window.event == SDL_WINDOWEVENT_EXPOSED)) {
                mapped_ = true;
                report_time("window mapped");
            }
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    quit(machine);
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    // The picture itself is still right, so it is sent again rather than redrawn.
                    resend_needed_ = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // The key's release may go to another window, which would leave fast-forward
                    // running.
                    if (fast_forward_) end_fast_forward();
                    if (options().pause_on_focus_loss && !paused_) {
                        // Only a request: the pause begins in refresh(), idle() or
                        // frame_finished(), at a moment that suits it.
                        pause_requested_ = true;
                        paused_by_focus_ = true;
                    }
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    // A pause already in force when the focus went never set this flag, so it
                    // outlasts the focus coming back.
                    if (paused_by_focus_) {
                        paused_by_focus_ = false;
                        pause_requested_ = false;
                        if (paused_) set_pause(false);
                    }
                    break;
                // Listed so that they miss the default below: moving the window or the pointer
                // needs no redraw.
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
            if (fast_forward_ && ends_fast_forward(event.key.keysym.sym)) end_fast_forward();
            break;
        case SDL_TEXTINPUT:
            // One text event can carry several characters; each becomes a held keystroke of its
            // own.
            for_each_text_keystroke(event.text.text,
                                    [&](pc::Keystroke key) { hold_key(machine, key); });
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // The texture's contents went with the device. With the pointer null, begin_frame()
            // makes a new one, and redraw_needed_ gets draw_changes() past its early return to do
            // so.
            if (texture_ != nullptr) SDL_DestroyTexture(texture_);
            texture_ = nullptr;
            redraw_needed_ = true;
            break;
        default:
            break;
    }
}

// The window's own keys are looked up first and never reach the PC, not even their repeats.
void WindowHost::handle_key_down(pc::Machine& machine, const SDL_KeyboardEvent& key) {
    const HostAction action = host_action_for(key.keysym.sym, key.keysym.mod);
    if (action != HostAction::none) {
        if (key.repeat == 0) host_action(machine, action);  // held: acts once
        return;
    }
    // Held keys repeat as the PC's typematic does: every repeat is one more keystroke.
    if (const auto keystroke = keystroke_for_key(key.keysym.sym, key.keysym.mod))
        hold_key(machine, *keystroke);
}

void WindowHost::host_action(pc::Machine& machine, HostAction action) {
    switch (action) {
        case HostAction::toggle_fullscreen:
            toggle_fullscreen();
            break;
        case HostAction::take_screenshot:
            take_screenshot(machine);
            break;
        case HostAction::toggle_recording:
            // draw_changes() subtracts this moment, so the mark counts from the key press and not
            // from the start of the run.
            if (toggle_recording(machine)) recording_started_ns_ = machine.now_ns();
            update_title();
            break;
        case HostAction::toggle_mute:
            bell_.set_muted(!bell_.muted());
            say(Messages::Kind::sound, bell_.muted() ? "Muted" : "Sound on");
            break;
        case HostAction::toggle_aspect:
            aspect_ = !aspect_;
            say(Messages::Kind::shape, aspect_ ? "Shape: 4:3" : "Shape: square pixels");
            // draw_changes() does not compare the shape with the one last drawn, so the change has
            // to be flagged.
            redraw_needed_ = true;
            break;
        case HostAction::next_filter:
            filter_ = next_filter(filter_);
            say(Messages::Kind::filter, "Filter: " + std::string(filter_name(filter_)));
            break;
        case HostAction::toggle_pause:
            // A pause in force ends at once. One that is only requested is taken back by a second
            // press before it begins.
            if (paused_) {
                set_pause(false);
            } else {
                pause_requested_ = !pause_requested_;
            }
            // The viewer has now decided, so regaining the focus must not undo it.
            paused_by_focus_ = false;
            break;
        case HostAction::fast_forward:
            if (!paused_) {
                fast_forward_ = true;
                // At max no pace is set, because paced() is then false and refresh() does not wait
                // on the pacer.
                if (!options().fast_forward_max) pacer_.set_pace(options().fast_forward);
                messages_.set_status(
                    Messages::Lasting::fast_forward,
                    options().fast_forward_max
                        ? std::string("Fast-forward max")
                        : "Fast-forward " + std::to_string(options().fast_forward) + "x");
            }
            break;
        case HostAction::none:
            break;
    }
}

void WindowHost::end_fast_forward() {
    fast_forward_ = false;
    pacer_.set_pace(1);  // on at the normal pace from here, nothing to catch up
    messages_.set_status(Messages::Lasting::fast_forward, "");
}

void WindowHost::take_screenshot(pc::Machine& machine) {
    // The enlargement through the filter in force; by whole pixels where that gives the same.
    const bool text = machine.video().mode() == pc::VideoMode::text;
    const Size source = text ? Size{pc::text_image_width, pc::text_image_height}
                             : Size{pc::screen_width, pc::screen_height};
    const Size size{screenshot_width, screenshot_height};
    // Judged at the screenshot's size, not the window's, so the two may come out with different
    // filters in effect.
    const Filter filter = effective_filter(filter_, {0, 0, size.width, size.height}, source);
    ArgbPicture enlarged;
    if (filter != Filter::nearest) {
        // A picture of its own leaves screen_, and the changes draw_changes() has yet to collect
        // from it, alone. The fixed blink phase makes the shot independent of when the key was
        // pressed.
        ScreenPicture screen;
        screen.update(machine.video(), true);
        // Owns the scaler referred to below, so it must live until scale() is done. The window's
        // compositor keeps its scalers prepared for the window's size.
        Compositor scalers;
        PictureScaler& scaler = scalers.scaler_for(filter);
        scaler.prepare(source, size);
        enlarged = {size.width, size.height,
                    std::vector<std::uint32_t>(static_cast<std::size_t>(size.width) * size.height)};
        scaler.scale(screen.pixels(), enlarged.pixels.data(), size.width);
    }
    // The qualified call reaches the base class's function, which does the saving; a null picture
    // tells it that no filtered enlargement was made.
    for (const auto& path :
         CaptureSession::take_screenshot(machine, filter != Filter::nearest ? &enlarged : nullptr))
        out() << shown_name(path) << '\n';
    out().flush();
}

void WindowHost::tell(const std::string& message) {
    say(Messages::Kind::capture, message);
}

void WindowHost::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    // The desktop kind of full screen keeps the display's current mode, so only the window's size
    // changes.
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    redraw_needed_ = true;
}

void WindowHost::update_title() {
    // Stored before the early return below, because check_for_stop() calls this again for as long
    // as it differs from recording().
    shown_recording_ = recording();
    std::string text = window_title;
    if (shown_recording_) text += " [REC]";
    // Frame 0 means that the pause did not begin at a frame's end. While recording, a pause at
    // frame 12 adds " [REC] [paused at frame 12]".
    if (paused_)
        text += paused_frame_ > 0 ? " [paused at frame " + std::to_string(paused_frame_) + "]"
                                  : " [paused]";
    if (text == title_ || display_lost_) return;
    title_ = text;
    SDL_SetWindowTitle(window_, title_.c_str());
}

void WindowHost::say(Messages::Kind kind, const std::string& text) {
    messages_.say(kind, text, wall_ns());
}

}  // namespace velvetreel::host::window
