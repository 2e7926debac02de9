// The SDL2 window: shows the screen at its monitor's shape, feeds the keyboard, holds emulated
// time to wall time, rings the bell, and keeps keys of its own: fullscreen, capture, pause,
// fast-forward, mute, the shape and the filter.
//
// The picture is drawn on the processor and only where it changed (ScreenPicture finds the
// rows, Compositor scales them and lays the messages over them); without a GPU it goes straight
// into the window's own framebuffer, with one through SDL's renderer.
//
// Keys are typed into the emulated PC at moments a key script can name, so that --save-keys
// writes exactly what happened: at the start of the next frame while the show runs, when the
// program waits for a key, or at a refresh once a key has waited a quarter of a second of
// emulated time (the ending, the start-up, a long frame).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/capture/capture_session.hpp"
#include "host/options/host_keys.hpp"
#include "host/options/options.hpp"
#include "host/picture/compositor.hpp"
#include "host/picture/layout.hpp"
#include "host/picture/messages.hpp"
#include "host/picture/screen_picture.hpp"
#include "host/run/pacer.hpp"
#include "host/window/bell.hpp"
#include "pc/keyboard.hpp"

namespace velvetreel::host::window {

class WindowHost final : public CaptureSession {
  public:
    // Null when no window can be opened; `error` then says why in one line.
    static std::unique_ptr<WindowHost> open(const Options& options, std::string& error);
    ~WindowHost() override;

    void refresh(pc::Machine& machine) override;
    void idle(pc::Machine& machine) override;
    void beep(pc::Machine& machine) override;
    void frame_starting(pc::Machine& machine, int frame) override;
    void frame_finished(pc::Machine& machine, int frame) override;
    void program_ended(pc::Machine& machine, int exit_status) override;
    // Where a capture went, or why it did not: a message over the picture.
    void tell(const std::string& message) override;

    // For tests: handles one event as if SDL had delivered it.
    void handle_event(pc::Machine& machine, const SDL_Event& event);
    SDL_Window* sdl_window() const { return window_; }
    bool fullscreen() const { return fullscreen_; }
    int presents() const { return presents_; }
    bool paused() const { return paused_; }
    bool fast_forward() const { return fast_forward_; }
    bool muted() const { return bell_.muted(); }
    Filter filter() const { return filter_; }
    bool aspect() const { return aspect_; }
    // True when the picture goes straight into the window's framebuffer, false through a
    // renderer (a GPU's).
    bool draws_on_processor() const { return renderer_ == nullptr; }
    // The whole window as a redraw from nothing would draw it now (the screen as last shown,
    // the messages as last drawn): what the redraws of the changes must have left in it.
    std::vector<std::uint32_t> redraw_from_nothing(Size& size) const;
    // Called after every picture sent to the window.
    void on_present(std::function<void()> observer) { present_observer_ = std::move(observer); }

  private:
    explicit WindowHost(const Options& options);
    bool create(std::string& error);
    // SDL's video, with the hints the window needs; false when there is no display to show on.
    bool start_video(std::string& error);
    bool create_renderer(std::string& error);

    void pump_events(pc::Machine& machine);
    void handle_key_down(pc::Machine& machine, const SDL_KeyboardEvent& key);
    void host_action(pc::Machine& machine, HostAction action);
    // The fast-forward key let go (or the pause or the focus lost ends it): the normal pace.
    void end_fast_forward();
    // Whether emulated time is held to wall time (or to a multiple of it) now.
    bool paced() const;
    void quit(pc::Machine& machine);

    void toggle_fullscreen();
    void update_title();
    void say(Messages::Kind kind, const std::string& text);
    void set_pause(bool paused);
    // Holds emulated time where it is, the window live, until the pause ends or a quit comes.
    void hold_paused(pc::Machine& machine);
    // Waits for an event or until `deadline_ns` of wall time (never long).
    void wait_for_event(pc::Machine& machine, std::int64_t deadline_ns);
    // Waits, handling events, until wall time has caught up with emulated time.
    void hold_to_wall_time(pc::Machine& machine);
    void check_for_stop(pc::Machine& machine);
    // The display lost: said once, and the show ended as a quitting signal ends it.
    void check_display(pc::Machine& machine);
    void take_screenshot(pc::Machine& machine);

    // Draws into the window's picture what changed (`blink_on`: the text cursor's half of its
    // blink); true when there is something to send.
    bool draw_changes(const pc::Machine& machine, bool blink_on);
    // Sends what draw_changes drew.
    void send_drawn();
    void present(const pc::Machine& machine, bool blink_on);
    Rect picture_rect(Size output, bool text) const;
    // The pixels to draw into, of the window's size; invalid when there is nothing to draw on.
    Frame begin_frame(bool& everything);
    void send(const std::vector<Rect>& areas);
    void resend();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;  // null: straight into the window's framebuffer
    SDL_Texture* texture_ = nullptr;    // the renderer's copy of the window's picture
    Size texture_size_;
    SDL_Surface* surface_ = nullptr;  // the framebuffer last drawn into
    Size surface_size_;
    bool video_started_ = false;
    bool display_lost_ = false;                // nothing more is asked of the window system
    int event_descriptor_ = -1;                // where the window system's events arrive, if known
    std::vector<std::uint32_t> frame_buffer_;  // when the framebuffer is not the window's own
    Size frame_size_;

    ScreenPicture screen_;
    Compositor compositor_;
    Messages messages_;
    std::vector<MessageBox> message_boxes_;

    Pacer pacer_;
    Bell bell_;
    Filter filter_;
    bool aspect_;
    bool fullscreen_ = false;
    bool redraw_needed_ = true;
    bool resend_needed_ = false;
    bool first_picture_shown_ = false;
    bool something_shown_ = false;  // the screen's picture not all black
    bool mapped_ = false;
    bool keys_line_said_ = false;
    bool notice_reported_ = false;
    bool notice_due_ = false;
    std::int64_t notice_emulated_ns_ = 0;  // the refresh that shows the whole notice
    std::vector<Rect> to_send_;
    bool shown_text_mode_ = false;
    bool shown_blink_on_ = true;
    std::uint64_t shown_generation_ = 0;
    std::int64_t last_present_wall_ns_ = 0;
    std::int64_t last_pump_wall_ns_ = 0;
    int presents_ = 0;
    std::function<void()> present_observer_;

    int frame_ = 0;
    bool waiting_ = false;  // inside idle(): the program waits for a key

    bool pause_requested_ = false;
    bool paused_ = false;
    bool paused_by_focus_ = false;
    int paused_frame_ = 0;  // the frame a pause began at the end of, or 0
    bool fast_forward_ = false;
    bool shown_recording_ = false;
    std::int64_t recording_started_ns_ = 0;  // emulated
    std::string title_;
};

}  // namespace velvetreel::host::window
