// What both hosts do alike: type the key script, take the shots, record, end at the last frame.
#pragma once

#include <memory>
#include <string>

#include "host/options.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"

namespace velvetreel::host {

class KeyScript;
class ShotTaker;
class Recorder;

class Session : public pc::Host {
public:
    // Throws std::runtime_error with a one-line message for a bad key script.
    explicit Session(const Options& options);
    ~Session() override;

    void frame_starting(pc::Machine& machine, int frame) override;
    void frame_finished(pc::Machine& machine, int frame) override;
    void key_wait_starting(pc::Machine& machine, int count) override;
    void leaving_graphics_mode(pc::Machine& machine) override;
    void program_ended(pc::Machine& machine, int exit_status) override;

    const Options& options() const { return options_; }
    // False when something asked of the run did not happen (a shot never taken, a script item
    // never reached, a file not written); the reasons went to standard error.
    bool all_done() const { return all_done_; }

protected:
    // From idle(): types the next script item if it is a `wait` item. False when the next item
    // is not a `wait` item (or none is left); `why` then says which item could not be reached.
    bool type_wait_item(pc::Machine& machine, std::string& why);
    // From refresh(): the recorder takes the screen as it is now.
    void record_refresh(pc::Machine& machine);
    // Starts or stops a recording into the capture directory (Ctrl+F7); true while recording.
    bool toggle_recording(pc::Machine& machine);
    bool recording() const;
    // Writes the two screenshot files into the capture directory (Ctrl+F5); returns their paths.
    std::vector<std::filesystem::path> take_screenshot(pc::Machine& machine);
    void mark_failure() { all_done_ = false; }

private:
    Options options_;
    std::unique_ptr<KeyScript> script_;
    std::unique_ptr<ShotTaker> shots_;
    std::unique_ptr<Recorder> recorder_;
    bool all_done_ = true;
};

}  // namespace velvetreel::host
