// A host for tests: no window, keys typed from a queue when the program waits.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "host/system/system_services.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"

namespace velvetreel::testing {

class TestHost : public host::SystemHost {
  public:
    // Keystrokes typed one at a time whenever the program waits with an empty buffer; when the
    // queue is empty the host asks the machine to quit.
    std::deque<pc::Keystroke> keys_for_waits;
    // Frames at which to type keys: typed just before that frame starts.
    std::vector<std::pair<int, pc::Keystroke>> keys_at_frames;
    int beeps = 0;
    int refreshes = 0;
    int last_frame_started = 0;
    int last_frame_finished = 0;
    int quit_after_frame = -1;  // request quit once this frame has finished (-1: never)
    bool left_graphics = false;
    int exit_status = -1;
    std::vector<std::string> error_lines;  // what the program sent to the error stream
    pc::TimeOfDay wall_time{12, 0, 0, 0};  // what the wall clock reads

    void refresh(pc::Machine&) override { ++refreshes; }
    void idle(pc::Machine& machine) override {
        machine.spend(pc::Machine::refresh_period_ns);
        if (keys_for_waits.empty()) {
            machine.request_quit();
            return;
        }
        machine.type_key(keys_for_waits.front());
        keys_for_waits.pop_front();
    }
    void beep(pc::Machine&) override { ++beeps; }
    void error_line(std::string_view line) override { error_lines.emplace_back(line); }
    pc::TimeOfDay wall_clock() override { return wall_time; }
    void frame_starting(pc::Machine& machine, int frame) override {
        last_frame_started = frame;
        for (const auto& [when, key] : keys_at_frames)
            if (when == frame) machine.type_key(key);
    }
    void frame_finished(pc::Machine& machine, int frame) override {
        last_frame_finished = frame;
        if (quit_after_frame >= 0 && frame >= quit_after_frame) machine.request_quit();
    }
    void leaving_graphics_mode(pc::Machine&) override { left_graphics = true; }
    void program_ended(pc::Machine&, int status) override { exit_status = status; }
};

}  // namespace velvetreel::testing
