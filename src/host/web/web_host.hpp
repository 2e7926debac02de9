// The page's host: shows the screen on the page's canvas, takes the page's keys, holds
// emulated time to wall time by giving the page its turn at each frame of the display, and
// rings the bell through the page.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_script.hpp"
#include "host/options.hpp"
#include "host/pacer.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"
#include "pc/render.hpp"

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
    // Whether the screen looks other than it did when last shown.
    bool screen_changed(const pc::Machine& machine);
    // Shows the screen when it looks other than it did when last shown.
    void show_if_changed(const pc::Machine& machine);
    // Lets the page run for `wait_ns` (less when a key comes), then types the keys it took.
    void give_page_its_turn(pc::Machine& machine, std::int64_t wait_ns);
    static bool blink_on_at(std::int64_t emulated_ns);

    Options options_;
    const PageDisk& disk_;
    KeyScript script_;
    Pacer pacer_;
    std::deque<pc::Keystroke> queued_;
    pc::ScreenImage image_;
    std::vector<std::uint32_t> rgba_;  // the picture as the canvas takes it
    // What was last shown: the visible page's memory and the palette.
    std::array<std::uint8_t, pc::plane_count * pc::shown_page_bytes> shown_planes_{};
    std::array<std::uint8_t, pc::colour_count> shown_palette_{};
    bool shown_any_ = false;
    bool shown_text_mode_ = false;
    bool shown_blink_on_ = true;
    std::uint64_t shown_generation_ = 0;
    std::int64_t last_turn_wall_ns_ = 0;
    std::string final_screen_;
};

}  // namespace velvetreel::host::web
