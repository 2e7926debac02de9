// The page's host: the shared session (the key script typed at its moments, the viewer's keys
// typed at moments a key script can name and kept, the frame limit, the warnings) with the
// screen shown on the page's canvas, emulated time held to wall time by giving the page its
// turn at each frame of the display, paused and fast-forwarded as the window does, and the
// bell rung through the page. It writes no files.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/options/options.hpp"
#include "host/run/keystrokes.hpp"
#include "host/run/pacer.hpp"
#include "host/run/session.hpp"
#include "host/web/page_view.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"

namespace velvetreel::host::web {

// The page's disk: one folder, "." (the page's own), holding the files the page fetched.
class PageDisk {
  public:
    static constexpr std::string_view folder = ".";

    void add(std::string name, std::vector<std::uint8_t> bytes);
    // As the PC's disk: the name matched without regard to case.
    pc::FileContents read(std::string_view directory, std::string_view name,
                          std::size_t limit) const;

  private:
    std::map<std::string, std::vector<std::uint8_t>> files_;
};

class WebHost final : public Session {
  public:
    // Throws std::runtime_error with a one-line message for a bad key script.
    WebHost(const Options& options, const PageDisk& disk, PageView& view);

    void refresh(pc::Machine& machine) override;
    // Waits for the viewer's key, or the script's next `wait` item, with emulated time
    // standing; then lets a refresh pass and types it. A time item still to come is typed by
    // a refresh: the wait passes time until then.
    void idle(pc::Machine& machine) override;
    void beep(pc::Machine& machine) override;
    pc::FileContents read_file(std::string_view directory, std::string_view name,
                               std::size_t limit) override {
        return disk_.read(directory, name, limit);
    }
    // To the browser's console, and the page's status line.
    void error_line(std::string_view line) override;
    pc::TimeOfDay wall_clock() override;
    void frame_finished(pc::Machine& machine, int frame) override;
    void key_wait_starting(pc::Machine& machine, int count) override;
    void leaving_graphics_mode(pc::Machine& machine) override;
    void program_ended(pc::Machine& machine, int exit_status) override;

    // A keystroke from the page's keyboard, held for its moment: the next frame, the program's
    // wait for a key, or a refresh soon after.
    void queue_keystroke(pc::Keystroke key) { queued_.push_back(key); }
    // The page's pause and fast-forward (the page's other actions are the view's): a pause
    // begins with the frame complete, keys typed meanwhile are kept for the resume; a
    // fast-forward lasts until end_fast_forward().
    void act(HostAction action);
    void end_fast_forward();
    bool paused() const { return paused_; }
    // Runs unpaced until the show's first frame is on the screen: a scene the viewer opened
    // plays at once. Emulated time is as it would be; only the wall waits less.
    void hurry_to_the_show() { hurry_ = true; }
    // The run is a shared link's: it ends at a wait for a key its keys do not answer.
    void play_shared_run() { shared_run_ = true; }
    bool fast_forward() const { return fast_forward_; }
    // The `final` shot's text: the last graphics screen before the text mode came back (empty
    // until then).
    const std::string& final_screen() const { return final_screen_; }

  protected:
    // The runner's warnings go where the program's error lines go; what was done, nowhere.
    void note(std::string_view) override {}
    void warn(std::string_view line) override;

  private:
    // The keys the page took since the program last looked, held for their moments.
    void hold_queued_keys(const pc::Machine& machine);
    // Shows what changed on the screen, and the messages over it, if anything did.
    void show_if_changed(const pc::Machine& machine);
    // Lets the page run for `wait_ns` (less when a key comes), then holds the keys it took.
    void give_page_its_turn(pc::Machine& machine, std::int64_t wait_ns);
    // Emulated time stands until the page resumes; the screen and its messages stay shown.
    void hold_paused(pc::Machine& machine);
    // The page's turns while the program waits for a key, until one comes (or the script's
    // wait item is next, or the run is ended); the cursor blinks on wall time meanwhile.
    void wait_for_an_answer(pc::Machine& machine);
    void tell_controls() const;
    // Held to wall time (or to a multiple of it, fast-forwarding).
    bool paced() const;

    const PageDisk& disk_;
    PageView& view_;
    Pacer pacer_;
    std::deque<pc::Keystroke> queued_;
    std::int64_t last_turn_wall_ns_ = 0;
    bool waiting_ = false;  // inside idle(): the program waits for a key
    bool pause_requested_ = false;
    bool paused_ = false;
    bool fast_forward_ = false;
    bool hurry_ = false;
    bool shared_run_ = false;
    // Until the first wait for a key (the notice) the screen is blank: no wall time is spent
    // showing it, so the page reaches the notice as soon as it can.
    bool booting_ = true;
    std::string final_screen_;
};

}  // namespace velvetreel::host::web
