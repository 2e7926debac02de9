// The page's host: shows the screen on the page's canvas, takes the page's keys, holds
// emulated time to wall time by giving the page its turn at each frame of the display, and
// rings the bell through the page.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_script.hpp"
#include "host/options.hpp"
#include "host/pacer.hpp"
#include "host/picture_geometry.hpp"
#include "host/screen_picture.hpp"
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

class WebHost final : public pc::Host {
  public:
    // Throws std::runtime_error with a one-line message for a bad key script.
    WebHost(const Options& options, const PageDisk& disk);

    void refresh(pc::Machine& machine) override;
    // Lets a refresh pass, then types the script's next `wait` item; without one the program
    // waits for the viewer's keys.
    void idle(pc::Machine& machine) override;
    void beep(pc::Machine& machine) override;
    pc::FileContents read_file(std::string_view directory, std::string_view name,
                               std::size_t limit) override {
        return disk_.read(directory, name, limit);
    }
    // To the browser's console, and the page's status line.
    void error_line(std::string_view line) override;
    pc::TimeOfDay wall_clock() override;
    void frame_starting(pc::Machine& machine, int frame) override;
    void frame_finished(pc::Machine& machine, int frame) override;
    void key_wait_starting(pc::Machine& machine, int count) override;
    void leaving_graphics_mode(pc::Machine& machine) override;
    void program_ended(pc::Machine& machine, int exit_status) override;

    // A keystroke from the page's keyboard, typed on the PC at the next refresh or wait.
    void queue_keystroke(pc::Keystroke key) { queued_.push_back(key); }
    // The `final` shot's text: the last graphics screen before the text mode came back (empty
    // until then).
    const std::string& final_screen() const { return final_screen_; }
    const Options& options() const { return options_; }

  private:
    void type_queued_keys(pc::Machine& machine);
    // Brings the picture up to the screen; whether it holds changes the canvas has not shown.
    bool take_changes(const pc::Machine& machine);
    // Draws on the canvas what changed since it was last drawn.
    void show_changes();
    void show_if_changed(const pc::Machine& machine) {
        if (take_changes(machine)) show_changes();
    }
    // Lets the page run for `wait_ns` (less when a key comes), then types the keys it took.
    void give_page_its_turn(pc::Machine& machine, std::int64_t wait_ns);

    Options options_;
    const PageDisk& disk_;
    KeyScript script_;
    Pacer pacer_;
    std::deque<pc::Keystroke> queued_;
    ScreenPicture picture_;
    // The picture as the canvas takes it (R, G, B, A bytes), brought up to date where it changed.
    std::vector<std::uint32_t> rgba_;
    Rect unshown_;  // around what changed since the canvas was drawn
    // The adapter's count of changes and the cursor's half when the picture was last updated.
    bool seen_any_ = false;
    std::uint64_t seen_generation_ = 0;
    bool seen_blink_on_ = true;
    std::int64_t last_turn_wall_ns_ = 0;
    std::string final_screen_;
};

}  // namespace velvetreel::host::web
