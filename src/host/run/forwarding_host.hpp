// A host that passes every call of the machine on to another host: derive from it to watch
// the calls, or to add to some of them, and leave the rest as they were.
#pragma once

#include "pc/host.hpp"

namespace velvetreel::host {

class ForwardingHost : public pc::Host {
  public:
    explicit ForwardingHost(pc::Host& next) : next_(next) {}

    void refresh(pc::Machine& machine) override { next_.refresh(machine); }
    void idle(pc::Machine& machine) override { next_.idle(machine); }
    void beep(pc::Machine& machine) override { next_.beep(machine); }
    pc::FileContents read_file(std::string_view directory, std::string_view name,
                               std::size_t limit) override {
        return next_.read_file(directory, name, limit);
    }
    void error_line(std::string_view line) override { next_.error_line(line); }
    pc::TimeOfDay wall_clock() override { return next_.wall_clock(); }
    void frame_starting(pc::Machine& machine, int frame) override {
        next_.frame_starting(machine, frame);
    }
    void frame_finished(pc::Machine& machine, int frame) override {
        next_.frame_finished(machine, frame);
    }
    void key_wait_starting(pc::Machine& machine, int count) override {
        next_.key_wait_starting(machine, count);
    }
    void leaving_graphics_mode(pc::Machine& machine) override {
        next_.leaving_graphics_mode(machine);
    }
    void program_ended(pc::Machine& machine, int exit_status) override {
        next_.program_ended(machine, exit_status);
    }

  private:
    pc::Host& next_;
};

}  // namespace velvetreel::host
